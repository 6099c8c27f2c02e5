#include "cli/file_steps.hpp"

#include "base/file_services.hpp"
#include "cli/options.hpp"
#include "convert/msg_to_po.hpp"
#include "convert/msg_to_txt.hpp"
#include "convert/po_to_msg.hpp"
#include "convert/txt_to_msg.hpp"

namespace kalvo {

void msg_to_txt(const std::string& path, const Lookups& lookups) {
  const std::string target = output_name(path, ".msg", ".txt");
  const ByteBuffer msg = load_file(path);
  // A script may hold a translator's edits: where it changes, the old one stays
  // beside it as a backup.
  save_file(target, convert_msg_to_txt(msg, lookups), OldFile::kBackUp);
}

void txt_to_msg(const std::string& path, const Lookups& lookups) {
  const std::string target = output_name(path, ".txt", ".new");
  const ByteBuffer txt = load_file(path);
  save_file(target, convert_txt_to_msg(txt, lookups));
}

void msg_to_po(const std::string& path, const Lookups& lookups) {
  const std::string target = output_name(path, ".msg", ".po");
  const ByteBuffer msg = load_file(path);
  save_file(target, convert_msg_to_po(msg, lookups, "KALVO " + std::string(tool_version())));
}

void po_to_msg(const std::string& path, const Lookups& lookups) {
  const std::string target = output_name(path, ".po", ".new");
  const ByteBuffer po = load_file(path);
  save_file(target, convert_po_to_msg(po, lookups));
}

}  // namespace kalvo
