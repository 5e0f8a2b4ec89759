// The form of a saved export and the rules on its texts and file names.
// Plain functions; no lock, no I/O.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orrimel {

// The least number of characters (Unicode scalar values) of an export's
// password.
inline constexpr size_t EXPORT_PASSWORD_MIN_CHARS = 10;

// The page's form for save_export. The three texts are kept as sent; the
// checks and the log trim them.
struct ExportForm {
  std::string reason;
  std::string requested_by;
  std::string recipient;
  bool include_notes = false;
  bool show_names = false;
  uint64_t sessions = 0;
  std::string document;  // the rendered document's HTML, stored unchanged
  std::string password;  // the PDF's user password, used exactly as sent
  std::string file_name; // the name the save panel proposes
};

// The first refusal of the form's texts, in order: a blank reason
// ("export.sayWhy"), requester ("export.sayWhoAsked") or recipient
// ("export.sayRecipient"), each after trimming Unicode white space; then a
// password of fewer than 10 characters, or one holding a NUL character
// ("export.passwordLength" with count 10). nullopt when the form passes.
std::optional<ErrorText> export_form_refusal(const ExportForm& form);

// The same three checks without the password: what log_export checks again.
std::optional<ErrorText> export_log_texts_refusal(const ExportForm& form);

// The name the save panel proposes: `file_name` with every ":" and "/"
// replaced by "-".
std::string proposed_export_name(std::string_view file_name);

// The chosen path as saved: kept when its last part's extension is "pdf" in
// any letter case, else ".pdf" appended to the whole path. The extension is
// the text after the last "." of the last part, provided that "." is not the
// part's first character and the part is not "..". So "x.PDF" stays,
// "x" gives "x.pdf", "x.txt" gives "x.txt.pdf" and ".pdf" gives ".pdf.pdf".
std::string with_pdf_extension(std::string_view chosen_path);

// True when the document has a character other than Unicode white space:
// only such a document is stored with its export.
bool export_document_has_content(std::string_view document);

}  // namespace orrimel
