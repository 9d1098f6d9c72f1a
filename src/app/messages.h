// The messages of the program, in UTF-8.
#pragma once

#include <string_view>

namespace kanaro::app::messages {

// Holds the fixed texts that a run and the entry points report to the user.
inline constexpr std::string_view kClipboardNotOpened = "クリップボードがオープンできません";
inline constexpr std::string_view kNoClipboardText = "クリップボードのデータが取得できません";
// Also shown when the dictionary's lock could not be had; the run goes on without it and counts as
// partly failed.
inline constexpr std::string_view kDictionaryNotOpened = "辞書ファイルをオープンすることができません";
inline constexpr std::string_view kOutputNotOpened = "出力ファイルをオープンすることができません";
inline constexpr std::string_view kOutputNotWritten = "出力ファイルに書き込むことができません";
// Also shown when the output path names the list file to be written.
inline constexpr std::string_view kOutputIsDictionary = "出力ファイルが辞書ファイルと同じです";
inline constexpr std::string_view kListNotWritten = "リストファイルに書き込むことができません";
inline constexpr std::string_view kOutOfMemory = "メモリが足りません";
inline constexpr std::string_view kListOverflow = "※ルビが多すぎたため、 リストを最後まで出力できませんでした";
inline constexpr std::string_view kCompleted = "変換が完了しました";

}  // namespace kanaro::app::messages
