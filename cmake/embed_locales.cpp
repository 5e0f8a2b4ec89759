// The build's own tool: lays each locale's Linux overlay (DIR/linux/CODE.json)
// over its texts (DIR/CODE.json) and writes the results into one C++ source
// as byte arrays, the table EMBEDDED_LOCALES. Sections present in both are
// merged key by key, every text of the overlay takes the place of the
// locale's own, and the locale's order is kept.
//
//   orrimel-embed-locales OUT DIR CODE...
//
// OUT is rewritten only when its content changes.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

namespace {

using Json = nlohmann::ordered_json;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "embed-locales: %s\n", what.c_str());
  std::exit(1);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("can't read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Json read_json(const std::string& path) {
  Json parsed = Json::parse(read_file(path), nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) fail(path + " isn't a JSON object");
  return parsed;
}

void lay_over(Json& base, const Json& overlay, const std::string& where) {
  for (const auto& [key, value] : overlay.items()) {
    if (value.is_object()) {
      Json& under = base[key];
      if (!under.is_object()) under = Json::object();
      lay_over(under, value, where + "." + key);
    } else if (value.is_string()) {
      base[key] = value;
    } else {
      fail(where + "." + key + ": an overlay holds only sections and texts");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) fail("usage: orrimel-embed-locales OUT DIR CODE...");
  const std::string out = argv[1], dir = argv[2];
  std::ostringstream body, table;
  body << "// Generated from locales/*.json and locales/linux/*.json.\n"
          "#include <string_view>\n#include <utility>\n#include <array>\nnamespace orrimel {\n";
  const int count = argc - 3;
  for (int i = 0; i < count; ++i) {
    const std::string code = argv[i + 3];
    Json texts = read_json(dir + "/" + code + ".json");
    lay_over(texts, read_json(dir + "/linux/" + code + ".json"), "linux/" + code + ".json");
    const std::string bytes = texts.dump();
    body << "static const unsigned char locale_" << i << "[] = {";
    char hex[8];
    for (unsigned char c : bytes) {
      std::snprintf(hex, sizeof hex, "0x%02x,", c);
      body << hex;
    }
    body << "0x00};\n";
    table << "  {\"" << code << "\", std::string_view(reinterpret_cast<const char*>(locale_" << i
          << "), " << bytes.size() << ")},\n";
  }
  body << "extern const std::array<std::pair<std::string_view, std::string_view>, " << count
       << "> EMBEDDED_LOCALES;\n"
       << "const std::array<std::pair<std::string_view, std::string_view>, " << count
       << "> EMBEDDED_LOCALES = {{\n"
       << table.str() << "}};\n}  // namespace orrimel\n";
  const std::string text = body.str();
  {
    std::ifstream existing(out, std::ios::binary);
    if (existing && std::string(std::istreambuf_iterator<char>(existing), std::istreambuf_iterator<char>()) == text)
      return 0;
  }
  const std::string temporary = out + ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file << text;
    if (!file.flush()) fail("can't write " + temporary);
  }
  if (std::rename(temporary.c_str(), out.c_str()) != 0) fail("can't replace " + out);
  return 0;
}
