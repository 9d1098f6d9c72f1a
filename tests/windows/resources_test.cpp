// The resources of the built kanaro.exe, read back from the file: dialog
// templates, the system-menu string, the icon and the version information.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

#include "app/win32/resource.h"
#include "platform/win32/text_encoding.h"

namespace kanaro::app::win32 {
namespace {

using platform::win32::wideFromUtf8;

// With LANG_JAPANESE 0x11 and SUBLANG_DEFAULT 1 this is 1 << 10 | 0x11 = 0x0411, the same language
// that begins the 041104B0 key in the version test.
constexpr WORD kJapanese = MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT);

// kanaro.exe, loaded as data; KANARO_EXE names it.
class KanaroResources : public ::testing::Test {
 protected:
  // A failed assertion here makes gtest skip the test body, so the tests can rely on module_ being
  // loaded.
  void SetUp() override {
    const char* path = std::getenv("KANARO_EXE");
    ASSERT_NE(path, nullptr) << "KANARO_EXE is not set";
    path_ = platform::win32::wideFromAnsi(path);
    // Mapped as data, the program is never run and its imports are not resolved.
    module_ = LoadLibraryExW(path_.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr) << path;
  }
  // Also runs after a failed SetUp, when module_ may still be null.
  void TearDown() override {
    if (module_) FreeLibrary(module_);
  }
  // The bytes of a resource in Japanese, or nothing when it is missing.
  std::vector<std::uint8_t> resource(LPCSTR type, int id) const {
    HRSRC found = FindResourceExA(module_, type, MAKEINTRESOURCEA(id), kJapanese);
    if (found == nullptr) return {};
    // LockResource gives a pointer into the loaded module, so the bytes are copied out; nothing
    // has to be unlocked or freed.
    const auto* data = static_cast<const std::uint8_t*>(LockResource(LoadResource(module_, found)));
    return {data, data + SizeofResource(module_, found)};
  }

  std::wstring path_;
  HMODULE module_ = nullptr;
};

// Reads a dialog template, in either form, field by field.
class TemplateReader {
 public:
  // Keeps a reference, not a copy: the vector must outlive the reader, so don't pass a temporary.
  explicit TemplateReader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  WORD word() { return read<WORD>(); }
  DWORD dword() { return read<DWORD>(); }
  short coordinate() { return read<short>(); }
  std::uint8_t byte() { return read<std::uint8_t>(); }
  // A text, or an ordinal written as "#N".
  std::wstring textOrOrdinal() {
    // The first word decides: 0 is an empty text, 0xFFFF announces an ordinal, and anything else
    // is already the first UTF-16 unit. The words FFFF 0080 give "#128".
    const WORD first = word();
    if (first == 0xFFFF) return L"#" + std::to_wstring(word());
    std::wstring text;
    for (WORD c = first; c != 0; c = word()) text += static_cast<wchar_t>(c);
    return text;
  }
  // Rounds up to a multiple of 4, counted from the start of the template: 21 becomes 24, while 24
  // stays.
  void alignToDword() { at_ = (at_ + 3) & ~std::size_t{3}; }
  bool atEnd() const { return at_ >= bytes_.size(); }

 private:
  template <typename T>
  T read() {
    // Past the end a read gives zero and still advances. A cut-off template thus ends its texts
    // and shows up as wrong values in the comparisons. memcpy is used because fields need not be
    // aligned for T.
    T value{};
    if (at_ + sizeof(T) <= bytes_.size()) std::memcpy(&value, bytes_.data() + at_, sizeof(T));
    at_ += sizeof(T);
    return value;
  }
  const std::vector<std::uint8_t>& bytes_;
  std::size_t at_ = 0;
};

struct Control {
  std::wstring windowClass;  // "button" or "static", whether named or given by number
  std::wstring text;
  int id;
  short x, y, width, height;
  DWORD style;
  // Compares member by member, which lets a test check a whole list of controls, order included,
  // in one EXPECT_EQ.
  bool operator==(const Control&) const = default;
};

struct DialogTemplate {
  DWORD style = 0, extendedStyle = 0;
  short x = 0, y = 0, width = 0, height = 0;
  std::wstring menu, windowClass, title;
  WORD pointSize = 0, weight = 0;
  std::uint8_t italic = 0, charSet = 0;
  std::wstring font;
  std::vector<Control> controls;
};

// The predefined class a control names by number or by name.
std::wstring className(std::wstring named) {
  // Templates store the predefined classes as atoms: 0x0080 is 128, the button, and 0x0082 is 130,
  // the static.
  if (named == L"#128") return L"button";
  if (named == L"#130") return L"static";
  // Window class names ignore case, so "Button" and "BUTTON" must compare equal.
  for (wchar_t& c : named) c = static_cast<wchar_t>(std::towlower(c));
  return named;
}

// Reads strictly in the order of the binary layout; moving or dropping a read shifts every later
// field.
DialogTemplate readTemplate(const std::vector<std::uint8_t>& bytes) {
  TemplateReader in(bytes);
  DialogTemplate t;
  // The extended form starts with its version 1 and the signature 0xFFFF.
  const bool extended = bytes.size() > 4 && bytes[0] == 1 && bytes[1] == 0 && bytes[2] == 0xFF && bytes[3] == 0xFF;
  // The two forms store the styles in opposite order: extended style first here, style first in
  // the plain form.
  if (extended) {
    in.dword();  // version and signature
    in.dword();  // help id
    t.extendedStyle = in.dword();
    t.style = in.dword();
  } else {
    t.style = in.dword();
    t.extendedStyle = in.dword();
  }
  const WORD count = in.word();
  t.x = in.coordinate();
  t.y = in.coordinate();
  t.width = in.coordinate();
  t.height = in.coordinate();
  t.menu = in.textOrOrdinal();
  t.windowClass = in.textOrOrdinal();
  t.title = in.textOrOrdinal();
  // The font fields are present only with this flag; reading them without it would eat into the
  // first control. The plain form has just size and name, so weight, italic and charSet stay 0 for
  // it.
  if (t.style & DS_SETFONT) {
    t.pointSize = in.word();
    if (extended) {
      t.weight = in.word();
      t.italic = in.byte();
      t.charSet = in.byte();
    }
    t.font = in.textOrOrdinal();
  }
  for (WORD i = 0; i < count; ++i) {
    // Each control starts on a DWORD boundary, but the texts before it can end on any word.
    in.alignToDword();
    Control c{};
    DWORD extendedStyle;
    if (extended) {
      in.dword();  // help id
      extendedStyle = in.dword();
      c.style = in.dword();
    } else {
      c.style = in.dword();
      extendedStyle = in.dword();
    }
    // Control has no field for the extended style, so it is checked here, for the controls of both
    // dialogs.
    EXPECT_EQ(extendedStyle, 0u) << "control " << i;
    c.x = in.coordinate();
    c.y = in.coordinate();
    c.width = in.coordinate();
    c.height = in.coordinate();
    // The id is 32 bits wide in the extended form and 16 in the plain one. Going through short
    // extends the sign, so 0xFFFF becomes -1, just as 0xFFFFFFFF does in the extended form.
    c.id = extended ? static_cast<int>(in.dword()) : static_cast<short>(in.word());
    c.windowClass = className(in.textOrOrdinal());
    c.text = in.textOrOrdinal();
    // The count of creation data bytes; they are skipped so that the next control is aligned from
    // the right place.
    const WORD extra = in.word();
    for (WORD b = 0; b < extra; ++b) in.byte();
    t.controls.push_back(c);
  }
  return t;
}

// Spells a number as textOrOrdinal does, for comparing with what was read.
std::wstring ordinal(WORD value) { return L"#" + std::to_wstring(value); }

const std::wstring kFont = wideFromUtf8("ＭＳ Ｐゴシック");
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

TEST_F(KanaroResources, CompletionDialog) {
  const auto bytes = resource(RT_DIALOG, IDD_KANARO_DIALOG);
  ASSERT_FALSE(bytes.empty());
  const DialogTemplate t = readTemplate(bytes);
  EXPECT_EQ(t.style, DWORD{DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU});
  EXPECT_EQ(t.extendedStyle, DWORD{WS_EX_APPWINDOW});
  EXPECT_EQ((std::vector<short>{t.x, t.y, t.width, t.height}), (std::vector<short>{0, 0, 191, 81}));
  EXPECT_EQ(t.menu, L"");
  EXPECT_EQ(t.windowClass, L"");
  EXPECT_EQ(t.title, L"kanaro");
  EXPECT_EQ(t.pointSize, 9);
  EXPECT_EQ(t.weight, 0);
  EXPECT_EQ(t.italic, 0);
  // DEFAULT_CHARSET is 1, and readTemplate fills charSet only from the extended form, so a plain
  // template would fail here.
  EXPECT_EQ(t.charSet, DEFAULT_CHARSET);
  EXPECT_EQ(t.font, kFont);
  const std::vector<Control> expected = {
      {L"static", wideFromUtf8("変換が完了しました"), IDC_STATIC, 18, 17, 153, 25, kChild | SS_LEFT | WS_GROUP},
      {L"button", L"OK", IDOK, 103, 54, 50, 14, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP},
  };
  EXPECT_EQ(t.controls, expected);
}

TEST_F(KanaroResources, AboutBox) {
  const auto bytes = resource(RT_DIALOG, IDD_ABOUTBOX);
  ASSERT_FALSE(bytes.empty());
  // In a plain template the first four bytes are the style, low byte first. Byte 2 of the style
  // expected below is 0xC8, from WS_CAPTION and WS_SYSMENU, so it cannot be mistaken for the
  // signature.
  ASSERT_NE(bytes[2], 0xFF) << "the About box is a plain dialog template";
  const DialogTemplate t = readTemplate(bytes);
  EXPECT_EQ(t.style, DWORD{DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU});
  EXPECT_EQ(t.extendedStyle, 0u);
  EXPECT_EQ((std::vector<short>{t.x, t.y, t.width, t.height}), (std::vector<short>{0, 0, 235, 55}));
  EXPECT_EQ(t.title, wideFromUtf8("kanaroのﾊﾞｰｼﾞｮﾝ情報"));
  EXPECT_EQ(t.pointSize, 9);
  EXPECT_EQ(t.font, kFont);
  // The text of an SS_ICON static names its icon resource, here by number.
  const std::vector<Control> expected = {
      {L"static", ordinal(IDR_MAINFRAME), IDC_STATIC, 11, 17, 20, 20, kChild | SS_ICON},
      {L"static", L"kanaro Version 1.0", IDC_STATIC, 40, 10, 119, 8, kChild | SS_LEFT | SS_NOPREFIX | WS_GROUP},
      {L"static", L"Copyright (C) 2026 kanaro project", IDC_STATIC, 40, 25, 119, 8, kChild | SS_LEFT | WS_GROUP},
      {L"button", L"OK", IDOK, 178, 7, 50, 14, kChild | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP},
  };
  EXPECT_EQ(t.controls, expected);
}

TEST_F(KanaroResources, SystemMenuString) {
  // String tables are stored in blocks of 16, numbered from 1: a string with id 100 would be in
  // block 100 / 16 + 1 = 7. LoadStringW takes no language, so the Japanese block is looked up
  // separately.
  EXPECT_FALSE(resource(RT_STRING, IDS_ABOUTBOX / 16 + 1).empty()) << "no Japanese string table";
  wchar_t text[256];
  const int length = LoadStringW(module_, IDS_ABOUTBOX, text, 256);
  EXPECT_EQ(std::wstring(text, static_cast<std::size_t>(length)), wideFromUtf8("kanaro のﾊﾞｰｼﾞｮﾝ情報(&A)..."));
}

TEST_F(KanaroResources, IconHasA32And16PixelImageIn16Colours) {
  const auto group = resource(RT_GROUP_ICON, IDR_MAINFRAME);
  ASSERT_GE(group.size(), 6u);
  // The count is the third little-endian word of the 6-byte group header. Each entry after it
  // takes 14 bytes, so two images make 6 + 28 = 34.
  const WORD count = static_cast<WORD>(group[4] | group[5] << 8);
  ASSERT_EQ(count, 2);
  ASSERT_EQ(group.size(), 6u + 14u * count);
  std::vector<int> sizes;
  for (WORD i = 0; i < count; ++i) {
    const std::uint8_t* entry = group.data() + 6 + 14 * i;
    EXPECT_EQ(entry[0], entry[1]) << "square";
    sizes.push_back(entry[0]);
    EXPECT_EQ(entry[2], 16) << "colours";
    EXPECT_EQ(entry[6] | entry[7] << 8, 4) << "bits per pixel";
    // The last word of an entry is the id of the RT_ICON resource that holds the image.
    const int imageId = entry[12] | entry[13] << 8;
    const auto image = resource(RT_ICON, imageId);
    ASSERT_FALSE(image.empty());
    BITMAPINFOHEADER header;
    // Copied out because the bytes have no guaranteed alignment for the structure.
    std::memcpy(&header, image.data(), sizeof header);
    EXPECT_EQ(header.biWidth, entry[0]);
    EXPECT_EQ(header.biHeight, 2 * entry[0]);  // the colours and the mask
    EXPECT_EQ(header.biBitCount, 4);
  }
  EXPECT_EQ(sizes, (std::vector<int>{32, 16}));
}

TEST_F(KanaroResources, VersionInformation) {
  EXPECT_FALSE(resource(RT_VERSION, VS_VERSION_INFO).empty());
  DWORD ignored;
  // The version functions take the file's path rather than the loaded module, which is why the
  // fixture keeps path_.
  const DWORD size = GetFileVersionInfoSizeW(path_.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<std::uint8_t> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(path_.c_str(), 0, size, info.data()));
  auto value = [&](const wchar_t* name) {
    void* text = nullptr;
    UINT length = 0;
    // The key joins language 0411, Japanese, and code page 04B0, which is 1200, Unicode.
    const std::wstring key = std::wstring(L"\\StringFileInfo\\041104B0\\") + name;
    // A missing entry becomes an empty text, so the comparison fails and shows the name.
    if (!VerQueryValueW(info.data(), key.c_str(), &text, &length) || length == 0) return std::wstring();
    return std::wstring(static_cast<const wchar_t*>(text));
  };
  EXPECT_EQ(value(L"FileVersion"), L"1.4w");
  EXPECT_EQ(value(L"ProductVersion"), L"1.4w");
  EXPECT_EQ(value(L"InternalName"), L"kanaro");
  EXPECT_EQ(value(L"OriginalFilename"), L"kanaro.exe");
  EXPECT_EQ(value(L"ProductName"), wideFromUtf8("kanaro アプリケーション"));
}

}  // namespace
}  // namespace kanaro::app::win32
