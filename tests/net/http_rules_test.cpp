// The text rules of the HTTP client: header block, cookies, time-outs, digests, JSON reading.
#include <gtest/gtest.h>

#include <optional>

#include "net/digest.h"
#include "net/http_client.h"
#include "net/secure_address.h"
#include "net/text_search.h"

namespace clipmill::net {
namespace {

using std::chrono::milliseconds;

// For bytes, 0 and other negatives mean 15 s, but -1 means no limit (nullopt). For text, every
// value below 1 means 30 s. Positive values are used as given, for example 3 gives 3000 ms.
TEST(HttpRules, TimeoutPerOperation) {
    struct Case {
        HeaderStyle style;
        int seconds;
        std::optional<milliseconds> expected;
    } cases[] = {
        {HeaderStyle::bytes, 0, milliseconds(15000)},  {HeaderStyle::bytes, -1, std::nullopt},
        {HeaderStyle::bytes, -5, milliseconds(15000)}, {HeaderStyle::bytes, 3, milliseconds(3000)},
        {HeaderStyle::text, 0, milliseconds(30000)},   {HeaderStyle::text, -1, milliseconds(30000)},
        {HeaderStyle::text, 1, milliseconds(1000)},
    };
    for (const auto& c : cases) EXPECT_EQ(requestTimeout(c.style, c.seconds), c.expected) << c.seconds;
}

// 1 is POST and 7 is CONNECT. Numbers outside the table, such as 9 or -1, fall back to GET.
TEST(HttpRules, UnknownMethodsAreGet) {
    EXPECT_STREQ(methodVerb(9), "GET");
    EXPECT_STREQ(methodVerb(-1), "GET");
    EXPECT_STREQ(methodVerb(1), "POST");
    EXPECT_STREQ(methodVerb(7), "CONNECT");
}

// Trimming removes plain spaces and also the three-byte UTF-8 blank used in the third case. Only
// the first colon splits, so "a:b" stays whole as the value. A line without a colon gives an empty
// name and an empty value.
TEST(HttpRules, HeaderNameAndValueAreTrimmedOfBothKindsOfBlank) {
    EXPECT_EQ(headerName("  Accept :  */* "), "Accept");
    EXPECT_EQ(headerValue("  Accept :  */* "), "*/*");
    EXPECT_EQ(headerValue("X:\xE3\x80\x80" "a:b\xE3\x80\x80"), "a:b");
    EXPECT_EQ(headerName("no colon"), "");
    EXPECT_EQ(headerValue("no colon"), "");
}

// Defaults missing from the caller's text are appended, each led by CRLF, so an empty text yields
// a block that starts with CRLF. Names are matched ignoring case and without needing a blank after
// the colon, so the second case gets none of them back. Method 1 then adds only Content-Type.
TEST(HttpRules, CompleteHeadersOfTheBytesOperation) {
    EXPECT_EQ(completeHeaders("", 0, "http://h/x", HeaderStyle::bytes),
              "\r\nAccept: */*\r\nReferer: http://h/x\r\nAccept-Language: zh-cn"
              "\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)");
    // Searched without the blank and case-insensitively; Content-Type only for POST.
    EXPECT_EQ(completeHeaders("accept:x\r\nreferer:r\r\nUSER-AGENT:u\r\naccept-language:en", 1, "u",
                              HeaderStyle::bytes),
              "accept:x\r\nreferer:r\r\nUSER-AGENT:u\r\naccept-language:en"
              "\r\nContent-Type: application/x-www-form-urlencoded");
}

// Each default line ends with CRLF. This search includes the blank after the colon: "accept:x"
// does not count as Accept, so the default is still added, while "user-agent: u" does count.
// "content-type:t" counts without a blank, so no form type is added for the POST.
TEST(HttpRules, CompleteHeadersOfTheTextOperation) {
    EXPECT_EQ(completeHeaders("", 0, "u", HeaderStyle::text),
              "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n"
              "Accept: text/html, application/xhtml+xml, */*\r\n"
              "Accept-Encoding: gbk, GB2312\r\nAccept-Language: zh-cn\r\nCache-Control: no-cache\r\n");
    // The searched texts carry the blank after the colon (but Content-Type's does not).
    const std::string block = completeHeaders("accept:x\r\nuser-agent: u\r\ncontent-type:t", 1, "u", HeaderStyle::text);
    // The 39 characters given, then CRLF, then the first three letters of the added Accept line
    // make the 44 characters checked.
    EXPECT_EQ(block.substr(0, 44), "accept:x\r\nuser-agent: u\r\ncontent-type:t\r\nAcc");
    EXPECT_NE(block.find("Accept: text/html"), std::string::npos);
    EXPECT_EQ(block.find("User-Agent: Mozilla"), std::string::npos);
    EXPECT_EQ(block.find("Content-Type: application"), std::string::npos);
}

// Only the name's first letter and each letter after a hyphen are capitalised; values such as v-w
// stay as they are. Empty lines and lines without a colon are dropped, and lines are joined with
// CRLF and no trailing one.
TEST(HttpRules, NormaliseHeaderCase) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"user-agent: x", "User-Agent: x"},
        {"sign:abc", "Sign:abc"},
        {"a-b-c: v-w\r\n\r\nno colon here\r\nx-: y", "A-B-C: v-w\r\nX-: y"},
        {"\r\nconnection: keep-alive\r\n", "Connection: keep-alive"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(normaliseHeaderCase(c.in), c.out) << c.in;
}

// Only lines that start with Set-Cookie in exactly that case count, so set-cookie and X-Set-Cookie
// are skipped. Attributes after the first semicolon are dropped, and a text without such lines
// gives "".
TEST(HttpRules, SetCookieLinesGiveNameValuePairs) {
    EXPECT_EQ(collectSetCookies("HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\n"
                                "set-cookie: c=3\r\nX-Set-Cookie: d=4\r\n\r\n"),
              "a=1; b=2");
    EXPECT_EQ(collectSetCookies("Content-Type: text/html"), "");
}

// New pairs come first, in order, then old names not already present. A value of deleted removes
// that name, duplicates keep one copy, blanks around names and values are trimmed, and a trailing
// semicolon leaves no empty pair. A bare name such as flag is kept without an '='.
TEST(HttpRules, MergeCookieText) {
    struct Case {
        const char* oldText;
        const char* newText;
        const char* merged;
    } cases[] = {
        {"a=1; b=2", "b=3; c=deleted; d=4", "b=3; d=4; a=1"},
        {"a=1; b=2;", "", "a=1; b=2"},
        {"", "x=1; x=1; y=2", "x=1; y=2"},
        {" a = 1 ", "a=2", "a=2"},
        {"a=deleted", "", ""},
        {"flag; b=2", "b=3", "b=3; flag"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mergeCookieText(c.oldText, c.newText), c.merged) << c.oldText << " + " << c.newText;
}

// splitOn keeps the empty piece between two adjacent separators and accepts separators of several
// characters. An empty separator returns the input as one piece, and replaceAll with an empty
// pattern returns the input unchanged.
TEST(TextSearch, SplitAndReplaceEndForEverySeparator) {
    using Pieces = std::vector<std::string_view>;
    EXPECT_EQ(splitOn("a|b||c", "|"), (Pieces{"a", "b", "", "c"}));
    EXPECT_EQ(splitOn("a--b", "--"), (Pieces{"a", "b"}));
    EXPECT_EQ(splitOn("abc", ""), (Pieces{"abc"}));
    EXPECT_EQ(replaceAll("a.b.c", ".", "::"), "a::b::c");
    EXPECT_EQ(replaceAll("abc", "", "x"), "abc");
}

// These are the published MD5 and SHA-256 test vectors. base64Decode returns nullopt for a length
// that is not a multiple of four or a character outside the alphabet, and "" for empty input.
TEST(Digest, KnownVectors) {
    EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    struct Case {
        const char* in;
        std::optional<std::string> out;
    } cases[] = {{"", ""},
                 {"Zg==", "f"},
                 {"Zm8=", "fo"},
                 {"Zm9v", "foo"},
                 {"Zm9vYmFy", "foobar"},
                 {"Zm9", std::nullopt},
                 {"Zm9v!A==", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(base64Decode(c.in), c.out) << c.in;
}

// Strings come back unquoted, numbers and true as written, null as "", and objects written back
// compactly. A missing member gives "". Anything that is not a complete JSON object, including an
// array, a bare string or cut-off text, parses as an empty document.
TEST(JsonDocumentReading, MembersReadAsText) {
    const JsonDocument document =
        JsonDocument::parse(R"({"版本":"8.9","n":12,"f":1.5,"b":true,"z":null,"o":{"k":[1,"x"]}})");
    EXPECT_EQ(document.value("版本"), "8.9");
    EXPECT_EQ(document.value("n"), "12");
    EXPECT_EQ(document.value("f"), "1.5");
    EXPECT_EQ(document.value("b"), "true");
    EXPECT_EQ(document.value("z"), "");
    EXPECT_EQ(document.value("o"), R"({"k":[1,"x"]})");
    EXPECT_EQ(document.value("missing"), "");
    for (const char* notAnObject : {"", "[1]", "\"x\"", "{\"a\":", "<html>"})
        EXPECT_TRUE(JsonDocument::parse(notAnObject).empty()) << notAnObject;
}

TEST(SecureAddress, HttpsAnywherePlainHttpOnlyToThisMachine) {
    struct Case {
        const char* url;
        bool accepted;
    } cases[] = {
        {"https://updates.example.com/clipmill/index.json", true},
        {"HTTPS://updates.example.com/", true},
        {"http://127.0.0.1:8080/", true},
        {"http://127.200.3.4/x", true},
        {"http://localhost:9/", true},
        {"http://LocalHost/", true},
        {"http://[::1]:8080/", true},
        {"http://updates.example.com/", false},
        {"http://0.0.0.0:8080/", false},
        {"http://128.0.0.1/", false},
        {"http://127.0.0.1.example.com/", false},
        {"http://localhost.example.com/", false},
        {"http://[::2]/", false},
        {"ftp://127.0.0.1/", false},
        {"127.0.0.1/index.json", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isHttpsOrLocalHttp(c.url), c.accepted) << c.url;
}

}  // namespace
}  // namespace clipmill::net
