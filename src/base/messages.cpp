/*
 * Turns message keys into text for the current locale. On first use the embedded JSON of each
 * locale is parsed and its "native" object flattened into dotted keys; that table does not change
 * afterwards and is read without a lock, while the current code sits behind a shared mutex.
 * translate walks the fallback chain through the table, and translate_with then fills in the
 * placeholders.
 */
#include "base/messages.h"

#include <array>
#include <mutex>
#include <shared_mutex>

#include "base/json.h"

namespace orrimel {

extern const std::array<std::pair<std::string_view, std::string_view>, 9> EMBEDDED_LOCALES;

namespace {

std::shared_mutex locale_mutex;
std::string current;  // empty until set_locale

// Joins nested names with dots: {"a": {"b": "x"}} gives "a.b" = "x". Values that are neither
// strings nor objects are dropped.
void flatten(const nlohmann::json& node, const std::string& prefix,
             std::map<std::string, std::string>& out) {
  // nlohmann::json (not ordered) keeps members sorted by their bytes.
  for (auto it = node.begin(); it != node.end(); ++it) {
    std::string path = prefix.empty() ? it.key() : prefix + "." + it.key();
    if (it->is_string()) {
      out[path] = it->get<std::string>();
    } else if (it->is_object()) {
      flatten(*it, path, out);
    }
  }
}

// A scalar counts 0, an empty array or object 1, and {"a": []} counts 2.
int depth_of(const nlohmann::json& node) {
  if (!node.is_structured()) return 0;
  int deepest = 0;
  for (const auto& child : node) deepest = std::max(deepest, depth_of(child));
  return deepest + 1;
}

}  // namespace

const std::vector<std::string>& locale_codes() {
  static const std::vector<std::string> codes = {"en-GB", "en-US", "en-IE", "es", "pt-PT",
                                                 "pt-BR", "fr",    "de",    "it"};
  return codes;
}

std::string_view embedded_locale_text(std::string_view code) {
  for (const auto& [c, text] : EMBEDDED_LOCALES) {
    if (c == code) return text;
  }
  return {};
}

LocaleTable load_locale_table() {
  LocaleTable table;
  for (const auto& code : locale_codes()) {
    std::map<std::string, std::string> messages;
    auto parsed = nlohmann::json::parse(embedded_locale_text(code), nullptr, false);
    if (!parsed.is_discarded() && parsed.is_object() && depth_of(parsed) <= 128) {
      auto native = parsed.find("native");
      if (native != parsed.end() && native->is_object()) flatten(*native, "", messages);
    }
    // A locale whose text fails the checks still gets an entry, an empty map, which lookup_message
    // passes over.
    table[code] = std::move(messages);
  }
  return table;
}

const LocaleTable& locale_table() {
  // Initialisation of a local static is thread-safe, so concurrent first callers share one load.
  static const LocaleTable table = load_locale_table();
  return table;
}

std::string current_locale() {
  std::shared_lock lock(locale_mutex);
  std::string code = current;
  lock.unlock();
  return code.empty() ? std::string("en-GB") : code;
}

bool set_current_locale(std::string_view code) {
  for (const auto& c : locale_codes()) {
    if (c == code) {
      std::unique_lock lock(locale_mutex);
      current = std::string(code);
      return true;
    }
  }
  return false;
}

// Ordered by preference and tried per key, so a text absent from pt-BR may come from pt-PT before
// English is tried.
std::vector<std::string> fallback_chain(std::string_view code) {
  if (code == "pt-BR") return {"pt-BR", "pt-PT", "en-GB"};
  if (code == "en-GB") return {"en-GB"};
  return {std::string(code), "en-GB"};
}

std::string lookup_message(const LocaleTable& table, std::string_view code,
                           std::string_view key) {
  const std::string k(key);
  for (const auto& c : fallback_chain(code)) {
    auto found = table.find(c);
    if (found == table.end() || found->second.empty()) continue;
    auto text = found->second.find(k);
    if (text != found->second.end()) return text->second;
  }
  // With no text in the whole chain, the key itself is the answer.
  return k;
}

std::string translate(std::string_view key) {
  return lookup_message(locale_table(), current_locale(), key);
}

std::string translate_with(std::string_view key,
                           const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string text = translate(key);
  for (const auto& [name, value] : pairs) {
    const std::string placeholder = "{{" + name + "}}";
    std::string out;
    size_t from = 0;
    while (true) {
      size_t at = text.find(placeholder, from);
      if (at == std::string::npos) break;
      out.append(text, from, at - from);
      out.append(value);
      // Continues behind the placeholder in the old text, so a value containing its own
      // placeholder cannot loop. Later pairs do see inserted values: with a = "{{b}}" and then b =
      // "x", "{{a}}" ends as "x".
      from = at + placeholder.size();
    }
    out.append(text, from, std::string::npos);
    text = std::move(out);
  }
  return text;
}

}  // namespace orrimel
