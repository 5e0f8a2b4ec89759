/*
 * Checks an export's form and adjusts its file names, using only the arguments and keeping no
 * state. export_form_refusal builds on export_log_texts_refusal, so both apply the same text rules
 * in the same order.
 */
#include "export/export_form.h"

#include <algorithm>

#include "base/messages.h"
#include "base/text.h"

namespace orrimel {

std::optional<ErrorText> export_log_texts_refusal(const ExportForm& form) {
  if (trim_white_space(form.reason).empty()) return translate("export.sayWhy");
  if (trim_white_space(form.requested_by).empty()) return translate("export.sayWhoAsked");
  if (trim_white_space(form.recipient).empty()) return translate("export.sayRecipient");
  return std::nullopt;
}

std::optional<ErrorText> export_form_refusal(const ExportForm& form) {
  if (auto refused = export_log_texts_refusal(form)) return refused;
  // The PDF's encryption takes the password up to its first NUL: one that
  // holds a NUL would open with less than it says.
  if (scalar_count(form.password) < EXPORT_PASSWORD_MIN_CHARS || form.password.find('\0') != std::string::npos) {
    return translate_with("export.passwordLength", {{"count", std::to_string(EXPORT_PASSWORD_MIN_CHARS)}});
  }
  return std::nullopt;
}

// Works on the name alone, not a path: "Notes 10:30/2" becomes "Notes 10-30-2", so no "/" is left
// to be read as a folder.
std::string proposed_export_name(std::string_view file_name) {
  std::string name(file_name);
  std::replace(name.begin(), name.end(), ':', '-');
  std::replace(name.begin(), name.end(), '/', '-');
  return name;
}

std::string with_pdf_extension(std::string_view chosen_path) {
  // Only the part after the last "/" is searched, so a dot in a folder name is no extension:
  // "/a.b/list" becomes "/a.b/list.pdf".
  const size_t slash = chosen_path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? chosen_path : chosen_path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot != 0 && name != "..") {
    const std::string_view extension = name.substr(dot + 1);
    // Folds ASCII letters by hand, so the result does not depend on the locale.
    auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
    if (extension.size() == 3 && lower(extension[0]) == 'p' && lower(extension[1]) == 'd' &&
        lower(extension[2]) == 'f') {
      return std::string(chosen_path);
    }
  }
  return std::string(chosen_path) + ".pdf";
}

bool export_document_has_content(std::string_view document) { return !trim_white_space(document).empty(); }

}  // namespace orrimel
