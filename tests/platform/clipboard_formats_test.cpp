/*
 * Checks how clipboard data becomes UTF-8 HTML: cutting the fragment out of "HTML Format" data,
 * converting UTF-16, and building the commands that ask wl-paste and xclip for HTML. The fragment
 * test runs a table in which a missing value means that the data is refused. The functions get
 * strings and argument lists, so nothing here needs a clipboard or starts a tool.
 */
#include "platform/clipboard_formats.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/posix/clipboard.h"

namespace kanaro::platform {
namespace {

// "HTML Format" data as a browser writes it: a header whose offsets are
// counted from the start of the data, then the page.
std::string htmlFormat(const std::string& before, const std::string& fragment, const std::string& after) {
  char header[200];
  const char* form =
      "Version:0.9\r\nStartHTML:%010zu\r\nEndHTML:%010zu\r\nStartFragment:%010zu\r\nEndFragment:%010zu\r\n";
  // The offsets count the header itself, so a first pass with zeros measures it. %010zu pads to
  // ten digits, which keeps the length the same in the second pass: 13 + 22 + 20 + 26 + 24 = 105
  // bytes. With "<p>" before an empty fragment, start and end are both 108.
  const std::size_t length = static_cast<std::size_t>(
      std::snprintf(header, sizeof header, form, std::size_t{0}, std::size_t{0}, std::size_t{0}, std::size_t{0}));
  const std::size_t start = length + before.size();
  const std::size_t end = start + fragment.size();
  std::snprintf(header, sizeof header, form, length, end + after.size(), start, end);
  return header + before + fragment + after;
}

const std::string kPage = htmlFormat("<html><body>\r\n<!--StartFragment-->", "<ruby><rb>𠮷</rb><rt>きち</rt></ruby>",
                                     "<!--EndFragment-->\r\n</body></html>");

// In the case with LF line ends the header lines take 18 + 16 + 12 = 46 bytes and "<p>" three
// more, so "ab" lies from 49 to 51. An end equal to the size is accepted, as 36 is for 36 bytes.
// With a zero byte after them 37 is refused, although the string then holds 37 bytes.
const struct {
  const char* name;
  std::string data;
  // No value means refused; an empty string is a fragment that was found and has no bytes.
  std::optional<std::string> fragment;
} kFragments[] = {
    {"a browser's data", kPage, "<ruby><rb>𠮷</rb><rt>きち</rt></ruby>"},
    {"an empty fragment", htmlFormat("<p>", "", "</p>"), ""},
    {"LF line ends, spaces, no leading zeros", "StartFragment: 49\nEndFragment:51 \nVersion:1.0\n<p>ab</p>", "ab"},
    {"the end at the end of the data", "StartFragment:34\r\nEndFragment:36\r\nab", "ab"},
    {"a trailing zero byte is not data", std::string("StartFragment:34\r\nEndFragment:37\r\nab\0", 37), std::nullopt},
    {"an end beyond the data", "StartFragment:30\r\nEndFragment:99\r\nab", std::nullopt},
    {"a start beyond the data", "StartFragment:9999999999\r\nEndFragment:9999999999\r\n", std::nullopt},
    {"the end before the start", "StartFragment:32\r\nEndFragment:30\r\nabcd", std::nullopt},
    {"no end", "Version:0.9\r\nStartFragment:20\r\n<p>", std::nullopt},
    {"no header at all", "<html><!--StartFragment-->x<!--EndFragment-->", std::nullopt},
    {"a negative offset", "StartFragment:-1\r\nEndFragment:30\r\nabcd", std::nullopt},
    {"a huge number", "StartFragment:0\r\nEndFragment:99999999999999999999999\r\n", std::nullopt},
    {"a field after the page begins", "Version:0.9\r\n<p>\r\nStartFragment:0\r\nEndFragment:1\r\n", std::nullopt},
    {"empty data", "", std::nullopt},
};

TEST(HtmlFormatFragment, TakesOnlySoundOffsets) {
  for (const auto& c : kFragments) {
    const std::optional<std::string_view> got = htmlFormatFragment(c.data);
    // Must stop the test on a mismatch: the next line reads c.fragment, which may hold nothing.
    ASSERT_EQ(got.has_value(), c.fragment.has_value()) << c.name;
    if (got) { EXPECT_EQ(std::string(*got), *c.fragment) << c.name; }
  }
}

TEST(Utf8FromUtf16, KeepsSurrogatePairsAndLoneSurrogates) {
  EXPECT_EQ(utf8FromUtf16(u"漢字 abc"), "漢字 abc");
  EXPECT_EQ(utf8FromUtf16(u"\U00020BB7😀"), "𠮷😀");
  // A surrogate without its partner becomes its own three bytes.
  EXPECT_EQ(utf8FromUtf16(std::u16string{u'a', char16_t{0xD842}, u'b', char16_t{0xDFB7}}),
            "a\xED\xA1\x82"
            "b\xED\xBE\xB7");
  EXPECT_EQ(utf8FromUtf16(std::u16string(1, u'\0')), std::string(1, '\0'));
}

TEST(HtmlAsUtf8, ConvertsUtf16WithAByteOrderMark) {
  EXPECT_EQ(htmlAsUtf8("<p>𠮷</p>"), "<p>𠮷</p>");
  // The length is given because the data holds a zero byte. After the mark FF FE the low byte
  // comes first, so B7 6F is U+6FB7.
  EXPECT_EQ(htmlAsUtf8(std::string("\xFF\xFE<\0\xB7\x6F", 6)), "<\xE6\xBE\xB7");
  EXPECT_EQ(htmlAsUtf8(std::string("\xFE\xFF\0<\xD8\x42\xDF\xB7", 8)), "<𠮷");
  // Half a byte-order mark is no mark, so the byte comes back unchanged.
  EXPECT_EQ(htmlAsUtf8("\xFF"), "\xFF");
}

// Which tools can give the HTML, and how they are asked.
TEST(HtmlCommands, AskTheToolsThatListTheirFormats) {
  using posix::htmlCommands;
  const auto wayland = htmlCommands({"/usr/bin/wl-paste", "--no-newline"});
  ASSERT_TRUE(wayland);
  EXPECT_EQ(wayland->listFormats, (std::vector<std::string>{"/usr/bin/wl-paste", "--list-types"}));
  EXPECT_EQ(wayland->printHtml, (std::vector<std::string>{"/usr/bin/wl-paste", "--no-newline", "--type", "text/html"}));
  // The -t option goes in before -o, while wl-paste gets its --type at the end.
  const auto x = htmlCommands({"/opt/x/xclip", "-selection", "clipboard", "-o"});
  ASSERT_TRUE(x);
  EXPECT_EQ(x->listFormats,
            (std::vector<std::string>{"/opt/x/xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"}));
  EXPECT_EQ(x->printHtml,
            (std::vector<std::string>{"/opt/x/xclip", "-selection", "clipboard", "-t", "text/html", "-o"}));
  EXPECT_FALSE(htmlCommands({"/usr/bin/xsel", "--clipboard", "--output"}));
  EXPECT_FALSE(htmlCommands({"/usr/bin/pbpaste"}));
  EXPECT_FALSE(htmlCommands({}));

  EXPECT_TRUE(posix::listsHtml("TARGETS\nUTF8_STRING\ntext/html\n"));
  EXPECT_TRUE(posix::listsHtml("text/plain;charset=utf-8\r\ntext/html"));
  // A format counts when its whole line is text/html; a parameter after it or a prefix before it
  // makes it another format.
  EXPECT_FALSE(posix::listsHtml("TARGETS\ntext/html;charset=utf-16\nx-text/html\n"));
  EXPECT_FALSE(posix::listsHtml(""));
}

}  // namespace
}  // namespace kanaro::platform
