#include "platform/win32/command_line.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "platform/win32/text_encoding.h"
#include "support/sjis.h"
#include "win32_test_support.h"

namespace kanaro::platform::win32 {
namespace {

using testing::sj;

TEST(QuoteArgument, Cases) {
  const struct {
    std::wstring_view argument;
    std::wstring_view quoted;
  } kCases[] = {
      // Nothing to protect.
      {L"out.txt", L"out.txt"},
      {L"C:\\dir\\out.txt", L"C:\\dir\\out.txt"},
      {L"a&b|c^d%e%;f", L"a&b|c^d%e%;f"},
      // Blanks and the empty argument need quotes.
      {L"", L"\"\""},
      {L"my out.txt", L"\"my out.txt\""},
      {L"tab\there", L"\"tab\there\""},
      {L"a b&c|d;e", L"\"a b&c|d;e\""},
      // Quotes are escaped, and the backslashes before them doubled.
      {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
      {L"a\\\"b", L"\"a\\\\\\\"b\""},
      // Backslashes before the closing quote are doubled, others not.
      {L"dir with space\\", L"\"dir with space\\\\\""},
      {L"a\\b c", L"\"a\\b c\""},
  };
  for (const auto& c : kCases) { EXPECT_EQ(quoteArgument(c.argument), c.quoted); }
}

TEST(BuildCommandLine, JoinsQuotedArguments) {
  EXPECT_EQ(buildCommandLine({L"Txt2Clip.exe", L"my out.txt"}), L"Txt2Clip.exe \"my out.txt\"");
  EXPECT_EQ(buildCommandLine({L"tclip.exe"}), L"tclip.exe");
  EXPECT_EQ(buildCommandLine({L"x.exe", L"", L"a"}), L"x.exe \"\" a");
}

// The arguments a program built with this runtime gets back from the
// command line, through the stand-in tool that records them.
TEST(BuildCommandLine, TheStartedProgramGetsEachArgumentBack) {
  const std::string kArguments[] = {
      "plain",         "a b&c|d;e^f%g%", "", "say \"hi\"", "dir with space\\", "back\\\\slashes\\\" and quote",
      sj("漢字 かな"),
      sj("ソ表 十"),  // trail bytes 0x5C, the byte of a backslash
  };
  testing::ScratchFolder record;
  testing::ScopedEnvironment recordDir("KANARO_RECORD_DIR", record.path());
  std::vector<std::wstring> command{wideFromAnsi(testing::recordingToolsFolder() + "\\Txt2Clip.exe")};
  for (const std::string& argument : kArguments) command.push_back(wideFromAnsi(argument));
  std::wstring line = buildCommandLine(command);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                             &startup, &process));
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);

  EXPECT_EQ(record.read("Txt2Clip.argc"), std::to_string(std::size(kArguments)));
  for (std::size_t i = 0; i < std::size(kArguments); ++i) {
    EXPECT_EQ(record.read("Txt2Clip.arg" + std::to_string(i + 1)), kArguments[i]) << "argument " << i + 1;
  }
}

}  // namespace
}  // namespace kanaro::platform::win32
