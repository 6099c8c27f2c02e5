#include "cli/file_steps.hpp"

#include "base/file_services.hpp"
#include "convert/msg_to_txt.hpp"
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

}  // namespace kalvo
