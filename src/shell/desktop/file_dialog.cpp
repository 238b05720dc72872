/*
 * Opens the native GTK file chooser described by the page's options and answers through a callback
 * once the user responds. open_file_dialog checks the options, builds the chooser and hands an
 * OpenDialog record to the response signal. on_response takes that record back, converts the
 * chosen names to UTF-8 and calls respond with JSON text: a path, an array of paths, or null.
 */
#include "shell/desktop/file_dialog.h"

#include <memory>
#include <string>
#include <utility>

#include "core/json_writer.h"
#include "shell/desktop/gobject_ptr.h"

namespace vidora::desktop {
namespace {

// Everything the response handler needs, alive from show until the single response; freeing it
// also drops the chooser's reference.
struct OpenDialog {
  GObjectPtr<GtkFileChooserNative> dialog;
  bool multiple = false;
  std::function<void(Answer)> respond;
};

// Paths travel as JSON text, which must be UTF-8; a name that is not is
// answered as an error instead of a path that would name another file.
std::optional<std::string> utf8_path(const char* filename) {
  // g_filename_to_utf8 returns a newly allocated string, or null on failure; the unique_ptr frees
  // it with g_free.
  std::unique_ptr<char, decltype(&g_free)> text(
      g_filename_to_utf8(filename, -1, nullptr, nullptr, nullptr), g_free);
  if (!text) return std::nullopt;
  return std::string(text.get());
}

Answer chosen_paths(GtkFileChooser* chooser, bool multiple) {
  GSList* files = gtk_file_chooser_get_filenames(chooser);
  std::vector<std::string> paths;
  // One unconvertible name fails the whole answer instead of silently dropping that path.
  bool valid = true;
  for (GSList* item = files; item != nullptr; item = item->next) {
    std::optional<std::string> path = utf8_path(static_cast<const char*>(item->data));
    if (path)
      paths.push_back(std::move(*path));
    else
      valid = false;
  }
  g_slist_free_full(files, g_free);
  if (!valid) return Answer{false, json_quote("the chosen path is not valid UTF-8")};
  // A single selection answers one quoted string, or JSON null when the chooser returned no file.
  if (!multiple) return Answer{true, paths.empty() ? "null" : json_quote(paths.front())};

  JsonWriter writer;
  writer.begin_array();
  for (const std::string& path : paths) writer.string(path);
  writer.end_array();
  return Answer{true, writer.take()};
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Takes back the record that open_file_dialog released, so it is freed when this handler
  // returns.
  std::unique_ptr<OpenDialog> open(static_cast<OpenDialog*>(data));
  if (response == GTK_RESPONSE_ACCEPT) {
    open->respond(chosen_paths(GTK_FILE_CHOOSER(dialog), open->multiple));
  } else {
    // Cancel, closing the dialog or any other response is no error: it answers null.
    open->respond(Answer{true, "null"});
  }
}

std::string text_option(const nlohmann::json& options, const char* key) {
  auto member = options.find(key);
  return member != options.end() && member->is_string() ? member->get<std::string>() : "";
}

bool flag_option(const nlohmann::json& options, const char* key) {
  auto member = options.find(key);
  // Only a JSON true counts; a missing key, false or a non-boolean value all give false.
  return member != options.end() && member->is_boolean() && member->get<bool>();
}

}  // namespace

void open_file_dialog(GtkWindow* parent, const nlohmann::json& options,
                      std::function<void(Answer)> respond) {
  // Options that are not an object, null included, are refused at once and no dialog opens.
  if (!options.is_object()) {
    respond(Answer{false, json_quote("dialog options must be an object")});
    return;
  }
  const bool directory = flag_option(options, "directory");
  const std::string title = text_option(options, "title");
  auto open = std::make_unique<OpenDialog>();
  open->dialog = adopt(gtk_file_chooser_native_new(
      title.c_str(), parent,
      directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
      "_Selecionar", "_Cancelar"));
  open->multiple = flag_option(options, "multiple");
  open->respond = std::move(respond);
  GtkNativeDialog* dialog = GTK_NATIVE_DIALOG(open->dialog.get());
  gtk_native_dialog_set_modal(dialog, TRUE);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), open->multiple);
  // Start in the home folder: the chooser's own start, the recent files,
  // never lists a folder to pick.
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), g_get_home_dir());
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), open.get());
  gtk_native_dialog_show(dialog);
  // Owned by the signal from here: on_response takes it back exactly once.
  static_cast<void>(open.release());
}

}  // namespace vidora::desktop
