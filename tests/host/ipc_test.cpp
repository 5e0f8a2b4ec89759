// The rules both transports of the command bridge share, and the embedded
// page table.
#include <gtest/gtest.h>

#include "shell/ipc.h"
#include "shell/page_files.h"

namespace orrimel {
namespace {

// Each byte becomes two lower-case digits with leading zeros kept, so 0x00 0x0f reads "000f".
// Matching is exact in length and case, and the key followed by a NUL must fail too, which is why
// that case is built with an explicit length.
TEST(InvokeKey, MatchesOnlyTheWholeKey) {
  const std::string key = invoke_key_text(std::vector<uint8_t>{0x00, 0x0f, 0xa0, 0xff});
  EXPECT_EQ(key, "000fa0ff");
  struct Case {
    std::string presented;
    bool matches;
  } cases[] = {
      {"000fa0ff", true}, {"000fa0fe", false}, {"000fa0f", false}, {"000fa0ff0", false},
      {"", false},        {"000FA0FF", false}, {std::string("000fa0ff\0", 9), false},
  };
  for (const Case& c : cases) EXPECT_EQ(invoke_key_matches(c.presented, key), c.matches) << c.presented;
  // An empty key matches nothing, not even an empty presented key.
  EXPECT_FALSE(invoke_key_matches("", ""));
}

// The slash rule applies after decoding, so "%2F" is refused just like a plain slash. Other
// decoded bytes are kept, even a space or a NUL, while cut-off or non-hex escapes give no name.
// The last path fails because it lacks the prefix.
TEST(CommandPath, EveryDecodedNameWithoutASlash) {
  struct Case {
    std::string path;
    std::optional<std::string> name;
  } cases[] = {
      {"/app_info", "app_info"},
      {"/shell%3Aopen_url", "shell:open_url"},
      {"/", std::nullopt},
      {"/a/b", std::nullopt},
      {"/a%2Fb", std::nullopt},
      {"/a%20b", "a b"},
      {"/clients%20", "clients "},
      {"/a%", std::nullopt},
      {"/a%4", std::nullopt},
      {"/a%zz", std::nullopt},
      {"/caf%C3%A9", "caf\xC3\xA9"},
      {"/a%2fb", std::nullopt},
      {"/%00", std::string(1, '\0')},
      {"app_info", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(command_from_path(c.path, "/"), c.name) << c.path;
  EXPECT_EQ(command_from_path("/ipc/lock", "/ipc/"), "lock");
  // The flag decides whether "+" means a space, as in query text; in a path it stays a plus.
  EXPECT_EQ(percent_decode("a+b%21", true), "a b!");
  EXPECT_EQ(percent_decode("a+b", false), "a+b");
}

TEST(MakeCall, JsonObjectsOrRawBytes) {
  auto bytes = [](std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); };
  // The charset parameter must not stop the type from being recognised as JSON.
  std::map<std::string, std::string> json = {{"content-type", "application/json; charset=UTF-8"}};
  auto call = make_call("client", json, bytes(R"({"id": 3})"));
  ASSERT_TRUE(call);
  ASSERT_TRUE(call->args);
  EXPECT_EQ((*call->args)["id"], 3);
  EXPECT_FALSE(call->raw);

  // An empty body under the JSON type counts as an empty object, so a command without arguments
  // can be sent with no body.
  auto empty = make_call("status", json, {});
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty->args, Json::object());

  // Valid JSON that is not an object and text that does not parse have separate messages. "{} {}"
  // belongs to the second kind, because nothing may follow the first value.
  struct Bad {
    const char* body;
    const char* text;
  } bad[] = {
      {"[1]", "The arguments of x must be a JSON object."},
      {"3", "The arguments of x must be a JSON object."},
      {"{", "The arguments of x are not valid JSON."},
      {"{} {}", "The arguments of x are not valid JSON."},
  };
  for (const Bad& b : bad) {
    auto refused = make_call("x", json, bytes(b.body));
    ASSERT_FALSE(refused) << b.body;
    EXPECT_EQ(refused.error(), b.text);
  }

  // The octet-stream type selects the raw form, where `args` stays unset and the bytes arrive
  // unchanged. Headers travel with them still percent-encoded, so decoding the file name is left
  // to the receiver.
  std::map<std::string, std::string> raw_headers = {{"content-type", "application/octet-stream"},
                                                    {"x-file-name", "a%20b.ombackup"}};
  auto raw = make_call("restore_file", raw_headers, bytes("\x01\x02"));
  ASSERT_TRUE(raw);
  EXPECT_FALSE(raw->args);
  ASSERT_TRUE(raw->raw);
  EXPECT_EQ(raw->raw->bytes, bytes("\x01\x02"));
  EXPECT_EQ(raw->raw->headers.at("x-file-name"), "a%20b.ombackup");
}

// Nesting past the limit is refused before the parse (a deep value used to
// overflow the stack inside it); brackets inside strings do not count.
TEST(MakeCall, RefusesArgumentsNestedTooDeeply) {
  std::map<std::string, std::string> json = {{"content-type", "application/json"}};
  // With depth 2, brackets give "[[]]", and the object opener with inner text "1" gives
  // {"a":{"a":1}}.
  auto nested = [](size_t depth, const std::string& open, const std::string& close,
                   const std::string& inner = "") {
    std::string text;
    for (size_t i = 0; i < depth; ++i) text += open;
    text += inner;
    for (size_t i = 0; i < depth; ++i) text += close;
    return text;
  };
  const std::string deep_text = "The arguments of x are nested too deeply.";
  // With a limit of N, the outer object plus N - 1 arrays is just accepted and one more array is
  // refused. The case full of brackets in a string also has an escaped quote before a bracket, so
  // the count must not take that quote for the string's end.
  struct Case {
    std::string body;
    bool accepted;
  } cases[] = {
      // The object itself is one level.
      {R"({"x":)" + nested(MAX_ARGUMENT_DEPTH - 1, "[", "]") + "}", true},
      {R"({"x":)" + nested(MAX_ARGUMENT_DEPTH, "[", "]") + "}", false},
      {R"({"x":)" + nested(50000, "[", "]") + R"(,"y":1})", false},
      {R"({"x":)" + nested(5000, "[", "]") + R"(,"y":1})", false},
      {R"({"x":)" + nested(MAX_ARGUMENT_DEPTH - 1, R"({"a":)", "}", "1") + "}", true},
      {R"({"x":)" + nested(100000, R"({"a":)", "}", "1") + "}", false},
      {R"({"x":[)" + nested(MAX_ARGUMENT_DEPTH, "[", ""), false},  // never closed
      {R"({"x":")" + std::string(100000, '[') + R"(\"[","y":1})", true},
      {nested(100000, "[", "]"), false},
  };
  for (const Case& c : cases) {
    // Some bodies are hundreds of thousands of bytes long, so a failure shows only the start and
    // the size.
    SCOPED_TRACE(c.body.substr(0, 40) + " (" + std::to_string(c.body.size()) + " bytes)");
    auto call = make_call("x", json, std::vector<uint8_t>(c.body.begin(), c.body.end()));
    if (c.accepted) {
      ASSERT_TRUE(call) << call.error();
      EXPECT_TRUE(call->args->contains("x"));
    } else {
      ASSERT_FALSE(call);
      // The unclosed body and the top-level array get this text too, not the ones for bad JSON or
      // a non-object, which shows that depth is judged first.
      EXPECT_EQ(call.error(), deep_text);
    }
  }
}

// Success is sent as JSON, while a failure is sent as its bare message in plain text, so the page
// can show the body as it stands.
TEST(Answers, StatusAndTypeFollowTheReply) {
  auto ok = answer_for(Json{{"a", 1}});
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.content_type, "application/json");
  EXPECT_EQ(ok.body, R"({"a":1})");
  auto failed = answer_for(fail("Orrimel is locked."));
  EXPECT_EQ(failed.status, 400);
  EXPECT_EQ(failed.content_type, "text/plain; charset=utf-8");
  EXPECT_EQ(failed.body, "Orrimel is locked.");
  EXPECT_EQ(refused_answer().status, 403);
}

// The scheme is compared without regard to case, but something must follow it: "https:" alone is
// refused. A space or line break is refused wherever these cases put it, including before the
// scheme.
TEST(Opener, OpensOnlyItsFourSchemes) {
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://example.org/", true},  {"http://example.org/", true},   {"HTTPS://example.org/", true},
      {"mailto:a@example.org", true},  {"tel:+44", true},               {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},  {"https:", false},               {"ftp://x/", false},
      {"https://a b/", false},         {"https://a/\n", false},         {"", false},
      {" https://example.org/", false}, {"data:text/html,x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(opener_allows(c.url), c.allowed) << c.url;
}

// The argument is placed last, after the `ipc:` scheme. The text is compared whole, so a change in
// order or spacing fails as well.
TEST(Policy, FourDirectivesEndingWithTheIpcOrigin) {
  EXPECT_EQ(content_security_policy("ipc://localhost"),
            "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; connect-src ipc: "
            "ipc://localhost");
}

TEST(PageFiles, HoldsExactlyTheFiveKeysAndTheyDecompress) {
  // Listed in the table's own order, because entries are compared by index. Two of these names
  // appear again in the index page checks below, so a renamed asset must be changed in both
  // places.
  const std::vector<std::string> keys = {"/index.html", "/assets/index-CMrs_25m.js", "/assets/index-CreYh79-.css",
                                         "/assets/CormorantGaramond-B4Q5m-X8.ttf", "/assets/app-icon-DI1MqLR1.png"};
  // Stops the test on a different count, since the loop below indexes the table by the length of
  // `keys`.
  ASSERT_EQ(page_files().size(), keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    const PageFile& file = page_files()[i];
    EXPECT_EQ(file.key, keys[i]);
    auto bytes = page_file_bytes(file);
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_FALSE(bytes->empty());
    // Data that hardly shrinks may come out slightly larger when compressed, so 64 bytes of growth
    // are allowed.
    EXPECT_LT(file.compressed.size(), bytes->size() + 64) << file.key;
  }
  // "/" is not a key in the table; the lookup has to lead it to the index page.
  auto index = page_file_bytes(*find_page_file("/"));
  ASSERT_TRUE(index);
  for (const char* part : {"<html lang=\"en\">", "<meta charset=\"UTF-8\" />", "<title>Orrimel</title>",
                           "<script type=\"module\" crossorigin src=\"/assets/index-CMrs_25m.js\"></script>",
                           "<link rel=\"stylesheet\" crossorigin href=\"/assets/index-CreYh79-.css\">",
                           "<div id=\"root\"></div>"}) {
    EXPECT_NE(index->find(part), std::string::npos) << part;
  }
  auto font = page_file_bytes(*find_page_file("/assets/CormorantGaramond-B4Q5m-X8.ttf"));
  ASSERT_TRUE(font);
  EXPECT_EQ(font->substr(0, 4), std::string("\x00\x01\x00\x00", 4));  // TrueType
  auto icon = page_file_bytes(*find_page_file("/assets/app-icon-DI1MqLR1.png"));
  ASSERT_TRUE(icon);
  // A PNG file begins with the byte 0x89 and then these three letters, hence the offset of 1.
  EXPECT_EQ(icon->substr(1, 3), "PNG");
  // 256 by 256: the IHDR width and height, big-endian.
  EXPECT_EQ(icon->substr(16, 8), std::string("\x00\x00\x01\x00\x00\x00\x01\x00", 8));

  // Paths are matched as written: a shortened name finds nothing, and ".." is not resolved to the
  // file it would lead to.
  EXPECT_EQ(find_page_file("/index.htm"), nullptr);
  EXPECT_EQ(find_page_file("/assets/../index.html"), nullptr);

  // A copy is changed so the shared table stays intact. Bytes that do not decompress must come
  // back as an error, not as an empty or partial page.
  PageFile broken = page_files()[0];
  std::vector<uint8_t> junk = {1, 2, 3, 4};
  broken.compressed = junk;
  EXPECT_FALSE(page_file_bytes(broken));
}

}  // namespace
}  // namespace orrimel
