/*
 * Writes an UpdateInfo through JsonWriter as one object with keys in a fixed order. Every field is
 * written as a string, even when empty.
 */
#include "update/update_info.h"

#include "core/json_writer.h"

namespace vidora::update {

std::string serialize_update_info(const UpdateInfo& info) {
  JsonWriter w;
  w.begin_object();
  w.key("version").string(info.version);
  w.key("current").string(info.current);
  w.key("notes").string(info.notes);
  w.key("date").string(info.date);
  w.end_object();
  return w.take();
}

}  // namespace vidora::update
