/*
 * Checks the text made from a failed HTTP answer: "Server error", the status, and either the
 * service's own words or a snippet of the body. The words come from the error and message members
 * of a JSON object; other bodies go the snippet way, and a blank one gets a fixed hint. The result
 * is cut to 220 characters after the prefix. When the caller passes its key, occurrences of it are
 * replaced first, whether written plainly or with JSON escapes.
 */
#include <gtest/gtest.h>

#include "online/merrow_http_error.hpp"

namespace {
const std::string kEmpty = "(empty response body \u2014 deploy latest apps/online or inspect server/proxy logs)";

TEST(MerrowHttpErrorText, DetailSnippetOrEmptyBody) {
    const std::string a300(300, 'a'), a220(220, 'a'), e300(300, 'e');
    // 219 ASCII letters then "é" (two bytes) and more: the cut counts characters, not bytes.
    const std::string accented = std::string(219, 'x') + "\u00e9\u00e9\u00e9";
    struct Case { int status; std::string body; std::string text; const char* proves; };
    // In the accented case the 219 letters and the first "é" make 220 characters but 221 bytes, so
    // the text ends with that letter whole; a cut at 220 bytes would split it. Line feeds are
    // treated in two ways: one decoded from a JSON member stays, while one in a snippet becomes a
    // space.
    const Case cases[] = {
        {500, R"({"error":"boom","message":"bad"})", "Server error 500: boom \u2014 bad", "both joined by an em dash"},
        {403, R"({"error":"forbidden"})", "Server error 403: forbidden", "error alone"},
        {400, R"({"error":5,"message":"Bad input"})", "Server error 400: Bad input", "a non-text error is passed over"},
        {502, "  {\"message\":\"line one\\nline two\"}\n", "Server error 502: line one\nline two",
         "the detail keeps its line breaks; the body is trimmed first"},
        {500, R"({"other":1})", R"(Server error 500: {"other":1})", "an object naming neither: the body itself"},
        {500, "{\n\"other\":\r\n1}", "Server error 500: { \"other\":\r 1}", "line feeds become spaces, carriage returns stay"},
        {500, R"(["error","x"])", R"(Server error 500: ["error","x"])", "an array goes the snippet way"},
        {500, R"({"error":"boom"} trailing)", R"(Server error 500: {"error":"boom"} trailing)",
         "text after the closing brace: not JSON, so the snippet"},
        {500, a300, "Server error 500: " + a220, "300 characters cut to 220"},
        {500, a220, "Server error 500: " + a220, "220 characters kept whole"},
        {500, accented, "Server error 500: " + std::string(219, 'x') + "\u00e9", "cut by characters"},
        {500, R"({"error":")" + e300 + R"("})", "Server error 500: " + std::string(220, 'e'), "a detail is cut as well"},
        {500, "", "Server error 500: " + kEmpty, "empty body"},
        {503, " \t\r\n\u00a0\u3000", "Server error 503: " + kEmpty, "white space only (Unicode's too)"},
        {404, R"({"error":"","message":""})", R"(Server error 404: {"error":"","message":""})",
         "empty members leave the body as the snippet"},
    };
    // No key is passed here, so these cases show the formatting without redaction.
    for (const auto& c : cases)
        EXPECT_EQ(online::merrow_format_http_error_status_body(static_cast<std::uint16_t>(c.status), c.body), c.text)
            << c.proves;
}

// A server that echoes the request's credential never gets it into a text the page shows or logs.
TEST(MerrowHttpErrorText, TheKeyIsNeverEchoed) {
    const std::string key = "mk_live_0123456789";
    struct Case { std::string body; std::string text; const char* proves; };
    // The third case fixes the order of steps. 210 letters and the 18-character key make 228
    // characters, so cutting to 220 first would leave "mk_live_01" in the text and nothing for the
    // search to match. Replaced first, the 10-character "[redacted]" brings the text to exactly
    // 220.
    const Case cases[] = {
        {R"({"error":"bad key mk_live_0123456789"})", "Server error 401: bad key [redacted]", "in the JSON detail"},
        {"Authorization: Bearer mk_live_0123456789\nrejected", "Server error 401: Authorization: Bearer [redacted] rejected",
         "in the snippet"},
        {std::string(210, 'x') + key, "Server error 401: " + std::string(210, 'x') + "[redacted]",
         "replaced before the cut, so no head of the key is left"},
        {key + key, "Server error 401: [redacted][redacted]", "every occurrence"},
    };
    for (const auto& c : cases) {
        const std::string text = online::merrow_format_http_error_status_body(401, c.body, key);
        EXPECT_EQ(text, c.text) << c.proves;
        // Looks for the key's head instead of the whole key, so a part left by a cut would be
        // found too.
        EXPECT_EQ(text.find("mk_live"), std::string::npos) << c.proves;
    }
}
// JSON may write any character of an echo as an escape: the decoded texts are redacted too.
TEST(MerrowHttpErrorText, AnEscapedEchoOfTheKeyIsRedactedToo) {
    // The slash is there on purpose: JSON may write it as "\/", and then the body's bytes no
    // longer contain the key as it stands.
    const std::string key = "mk/live_01";
    struct Case { std::string body; std::string text; const char* proves; };
    // A search of the raw body alone would miss "mk\/live_01", which becomes the key only once
    // decoded. Member names count as well as values. The last body is not JSON and is never
    // decoded by a parser, so there the escaped spelling itself has to be matched.
    const Case cases[] = {
        {R"({"error":"bad header","message":"Bearer mk\/live_01"})", "Server error 400: bad header \u2014 Bearer [redacted]",
         "\"/\" written \"\\/\" in the service's words"},
        {R"({"error":"Bearer \u006d\u006b\u002f\u006c\u0069\u0076\u0065\u005f\u0030\u0031"})",
         "Server error 400: Bearer [redacted]", "every character a \\u escape"},
        {R"({"echo":{"authorization":"Bearer mk\/live_01"}})", R"(Server error 400: {"echo":{"authorization":"Bearer [redacted]"}})",
         "no error or message: the snippet is the decoded, redacted body"},
        {R"({"mk\/live_01":1})", R"(Server error 400: {"[redacted]":1})", "in a member name"},
        {R"({"error":"Bearer mk/live_01 or mk\/live_01"})", "Server error 400: Bearer [redacted] or [redacted]",
         "raw and escaped in one body"},
        {R"(<p>Bearer mk\/live_01</p>)", "Server error 400: <p>Bearer [redacted]</p>",
         "\"\\/\" in a body that is no JSON value"},
    };
    for (const auto& c : cases) {
        const std::string text = online::merrow_format_http_error_status_body(400, c.body, key);
        EXPECT_EQ(text, c.text) << c.proves;
    }
}
}  // namespace
