#include "cli/file_steps.hpp"

#include "base/console.hpp"
#include "base/failure.hpp"
#include "base/fault.hpp"
#include "base/file_services.hpp"
#include "base/mapped_input.hpp"
#include "cli/options.hpp"
#include "convert/msg_to_po.hpp"
#include "convert/msg_to_txt.hpp"
#include "convert/po_to_msg.hpp"
#include "convert/txt_to_msg.hpp"

namespace kalvo {
namespace {

// The lines under the progress line of a catalog: where the order of the
// messages comes from, and what the conversion passed over.
constexpr std::string_view kOrderFromCatalog =
    "  no original message file beside the catalog: order and IDs come from the catalog\n";
constexpr std::string_view kPassedOverStart = "  passed over: ";
constexpr std::string_view kPassedOverFuzzy = " fuzzy entries with a translation; ";
constexpr std::string_view kPassedOverKept = " messages keep their original text\n";

// The line under the file's progress line that names the backup just made.
void say_backup(const std::string& backup) {
  if (!backup.empty()) say("  backup: '" + backup + "'\n");
}

// Converts a mapped input; a file cut short during the run fails as a read
// error instead of giving an output made from its missing bytes (where the
// missing bytes make the conversion fail first, its own message ends the run).
template <class Convert>
ByteBuffer convert_whole(const MappedInput& input, Convert convert) {
  ByteBuffer output = convert(input.bytes());
  input.check_whole();
  return output;
}

}  // namespace

void msg_to_txt(const std::string& path, const Lookups& lookups) {
  const std::string target = output_name(path, ".msg", ".txt");
  const MappedInput msg = map_input(path);
  // A script may hold a translator's edits: where it changes, the old one stays
  // beside it as a backup.
  say_backup(save_file(target,
                       convert_whole(msg,
                                     [&](std::span<const std::uint8_t> bytes) {
                                       return convert_msg_to_txt(bytes, lookups);
                                     }),
                       OldFile::kBackUp));
}

void txt_to_msg(const std::string& path, const Lookups& lookups) {
  const std::string target = output_name(path, ".txt", ".new");
  const MappedInput txt = map_input(path);
  save_file(target, convert_whole(txt, [&](std::span<const std::uint8_t> bytes) {
              return convert_txt_to_msg(bytes, lookups);
            }));
}

void msg_to_po(const std::string& path, const Lookups& lookups, std::string_view language) {
  const std::string target = output_name(path, ".msg", ".po");
  const ByteBuffer msg = load_file(path);
  // The catalog's date is the message file's, so that a dump of the same
  // file gives the same catalog; its entries name the file as it lies
  // beside the catalog.
  const std::string date = modification_date(path);
  const std::string generator = "KALVO " + std::string(tool_version());
  const std::string_view name = file_name_of(path);
  // A catalog may hold a team's translations: where it changes, the old one
  // stays beside it as a backup, as a script does.
  say_backup(save_file(
      target, convert_msg_to_po(msg, lookups, CatalogFields({date, language, generator}, name)),
      OldFile::kBackUp));
}

std::string original_beside(const std::string& path, std::size_t extension_size) {
  const std::string stem = path.substr(0, path.size() - extension_size);
  for (unsigned upper = 0; upper < 8; ++upper) {
    std::string name = stem + ".msg";
    for (unsigned k = 0; k < 3; ++k)
      if (upper >> k & 1)
        name[stem.size() + 1 + k] = static_cast<char>(name[stem.size() + 1 + k] - 32);
    if (is_file(name)) return name;
  }
  return {};
}

void po_to_msg(const std::string& path, const Lookups& lookups) {
  const std::string target = output_name(path, ".po", ".new");
  const std::string original = original_beside(path, 3);
  if (original.empty()) say(kOrderFromCatalog);
  const MappedInput po = map_input(path, po_file::kMaxCatalogSize);
  PassedOver passed;
  ByteBuffer msg;
  if (original.empty()) {
    msg = convert_whole(po, [&](std::span<const std::uint8_t> bytes) {
      return convert_po_to_msg(bytes, lookups, throwing_sink(), &passed);
    });
  } else {
    const MappedInput skeleton = map_input(original);
    msg = convert_whole(po, [&](std::span<const std::uint8_t> bytes) {
      return convert_po_over_msg(bytes, skeleton.bytes(), file_name_of(original), lookups, &passed);
    });
    skeleton.check_whole();
  }
  save_file(target, msg);
  if (passed.originals_kept != 0)
    say(std::string(kPassedOverStart) + std::to_string(passed.fuzzy_translations) +
        std::string(kPassedOverFuzzy) + std::to_string(passed.originals_kept) +
        std::string(kPassedOverKept));
}

}  // namespace kalvo
