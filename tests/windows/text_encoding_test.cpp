#include "platform/win32/text_encoding.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "support/sjis.h"

namespace kanaro::platform::win32 {
namespace {

using testing::sj;

// The programs take their arguments and paths in the ANSI code page; the
// tests run where that is code page 932, as on a Japanese Windows.
TEST(TextEncoding, AnsiCodePageIsShiftJis) { EXPECT_EQ(GetACP(), 932u); }

TEST(TextEncoding, WideFromUtf8) {
  EXPECT_EQ(wideFromUtf8(""), L"");
  EXPECT_EQ(wideFromUtf8("kanaro"), L"kanaro");
  EXPECT_EQ(wideFromUtf8("変換が完了しました"), L"\u5909\u63db\u304c\u5b8c\u4e86\u3057\u307e\u3057\u305f");
  // A byte that is not UTF-8 becomes U+FFFD.
  EXPECT_EQ(wideFromUtf8("a\xff"
                         "b"),
            L"a\ufffd"
            L"b");
}

TEST(TextEncoding, WideFromAnsi) {
  EXPECT_EQ(wideFromAnsi(""), L"");
  EXPECT_EQ(wideFromAnsi(sj("漢字.txt")), L"\u6f22\u5b57.txt");
  EXPECT_EQ(wideFromAnsi(sj("ｶﾅ ソ表")), L"\uff76\uff85 \u30bd\u8868");
}

TEST(TextEncoding, NarrowFromWide) {
  EXPECT_EQ(narrowFromWide(L"", 932), "");
  EXPECT_EQ(narrowFromWide(L"\u6f22\u5b57", 932), sj("漢字"));
  EXPECT_EQ(narrowFromWide(L"\u6f22\u5b57", CP_UTF8), "漢字");
  // No code page 932 form: the default character.
  EXPECT_EQ(narrowFromWide(L"a\u0e01", 932), "a?");
}

}  // namespace
}  // namespace kanaro::platform::win32
