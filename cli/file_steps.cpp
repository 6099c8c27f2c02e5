#include "cli/file_steps.hpp"

#include "base/console.hpp"
#include "base/failure.hpp"
#include "base/fault.hpp"
#include "base/file_names.hpp"
#include "base/file_services.hpp"
#include "base/mapped_input.hpp"
#include "base/run_lines.hpp"
#include "cli/options.hpp"
#include "convert/msg_to_po.hpp"
#include "convert/msg_to_txt.hpp"
#include "convert/po_to_msg.hpp"
#include "convert/txt_to_msg.hpp"

namespace kalvo {
namespace {

// The line under the file's progress line that names the backup just made.
void say_backup(const std::string& backup) {
  if (!backup.empty()) say("  backup: '" + backup + "'\n");
}

// Converts a mapped input; a file cut short during the run fails as a read
// error instead of giving an output made from its missing bytes (where the
// missing bytes make the conversion fail first, its own message ends the run).
template <class Convert>
auto convert_whole(const MappedInput& input, Convert convert) {
  auto output = convert(input.bytes());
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

void msg_to_po(const std::string& path, const Lookups& lookups, std::string_view language,
               Pieces pieces, po_file::TextBox box) {
  const std::string target = output_name(path, ".msg", ".po");
  const MappedInput msg = map_input(path);
  // The catalog's date is the message file's, so that a dump of the same
  // file gives the same catalog; its entries name the file as it lies
  // beside the catalog.
  const std::string date = modification_date(path);
  const std::string generator = "KALVO " + std::string(tool_version());
  const std::string_view name = file_name_of(path);
  // A catalog may hold a team's translations: where it changes, the old one
  // stays beside it as a backup, as a script does.
  CatalogFields fields({date, language, generator}, name);
  fields.box = box;
  say_backup(save_parts(target,
                        convert_whole(msg,
                                      [&](std::span<const std::uint8_t> bytes) {
                                        return convert_msg_to_po_parts(bytes, lookups, fields,
                                                                       pieces);
                                      }),
                        OldFile::kBackUp));
}

std::string original_beside(const std::string& path) {
  for (const std::string& name : original_names(path))
    if (is_file(name)) return name;
  return {};
}

void po_to_msg(const std::string& path, const Lookups& lookups, Pieces pieces) {
  const std::string target = output_name(path, ".po", ".new");
  const std::string original = original_beside(path);
  if (original.empty()) say(kOrderFromCatalogLine);
  const MappedInput po = map_input(path, po_file::kMaxCatalogSize);
  PassedOver passed;
  ByteParts msg;
  if (original.empty()) {
    msg = convert_whole(po, [&](std::span<const std::uint8_t> bytes) {
      return convert_po_to_msg_parts(bytes, lookups, throwing_sink(), &passed, pieces);
    });
  } else {
    const MappedInput skeleton = map_input(original);
    msg = ByteParts(convert_whole(po, [&](std::span<const std::uint8_t> bytes) {
      return convert_po_over_msg(bytes, skeleton.bytes(), file_name_of(original), lookups, &passed,
                                 throwing_sink(), pieces);
    }));
    skeleton.check_whole();
  }
  save_parts(target, msg);
  if (const std::string line = passed_over_line(passed.fuzzy_translations, passed.originals_kept);
      !line.empty())
    say(line);
}

}  // namespace kalvo
