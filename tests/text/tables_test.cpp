#include "text/tables.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "support/sjis.h"
#include "text/sjis.h"

namespace kanaro::text {
namespace {

using testing::sj;
using testing::utf8;

std::string_view bytesOf(CharTable table) {
  return {reinterpret_cast<const char*>(table.data()), table.size()};
}

// Entry i (counted from 0) as its two bytes.
std::string entryAt(CharTable table, std::size_t i) {
  return std::string(bytesOf(table).substr(2 * i, 2));
}

std::optional<std::size_t> lookupChar(CharTable table, std::string_view utf8Char) {
  const std::string c = sj(utf8Char);
  return lookup(table, static_cast<std::uint8_t>(c[0]), static_cast<std::uint8_t>(c[1]));
}

// The partner in `to` of the first entry of `from` that holds the character,
// in UTF-8; empty when `from` does not hold it.
std::string partner(CharTable from, CharTable to, std::string_view utf8Char) {
  const auto index = lookupChar(from, utf8Char);
  return index ? utf8(entryAt(to, *index)) : std::string();
}

// Each table as its characters, entry by entry.
const struct {
  const char* name;
  const CharTable& table;
  std::size_t entries;
  const char* chars;
} kTables[] = {
    {"unvoicedKana", unvoicedKana, 40,
     "かきくけこさしすせそたちつてとはひふへほカキクケコサシスセソタチツテトハヒフヘホ"},
    {"voicedKana", voicedKana, 40,
     "がぎぐげござじずぜぞだぢづでどばびぶべぼガギグゲゴザジズゼゾダヂヅデドバビブベボ"},
    {"smallKana", smallKana, 19, "）ぁぃぅぇぉゃゅょゎァィゥェォャュョヮ"},
    {"katakanaTable", katakanaTable, 83,
     "ァアィイゥウェエォオカガキギクグケゲコゴサザシジスズセゼソゾタダチヂッツヅテデトドナニヌネノ"
     "ハバパヒビピフブプヘベペホボポマミムメモャヤュユョヨラリルレロヮワヰヱヲン"},
    {"hiraganaTable", hiraganaTable, 83,
     "ぁあぃいぅうぇえぉおかがきぎくぐけげこごさざしじすずせぜそぞただちぢっつづてでとどなにぬねの"
     "はばぱひびぴふぶぷへべぺほぼぽまみむめもゃやゅゆょよらりるれろゎわいえをん"},
    {"oldForms", oldForms, 378,
     "ゐゑヰヱ舘糾女曾瀧鐸菟燈禰桝摸龍聯亙乘亂豫"
     "亞佛來儘倅假會傳僞僭價儉兒兔兩囘册冩處凾刄"
     "剩劍劑辨劵勞勳勵勸區卻卷參雙單噐營嚴囑圈國"
     "圍圓團圖埀埓壞墮壓壘壤壯壺壹壼壽竒奧奬姙婬"
     "孃學實寢寫寶將專對對屆屬峽嶽巖巖帶幤廏廣廢"
     "廳彈彌徑從恆惡惠惱愼慘憇應懷懺戀戰戲拔擔拜"
     "拂挾搜插搖攝攪據擇擧擡擴攜收效敕敍數變斷晉"
     "晝曉曠曵霸檜條棧榮樂權樞樣樓檢櫟櫻鬱盜飮歐"
     "歡歸殘殲殼毆氣沒濤淨淺滿溪灌滯澁潛澤濟濕濱"
     "灣燒爐爭爲犧狹默獨獸獵獻瓔畫當疇疊疉癡發皋"
     "皙盡眞礦碎礙祕祿齋禪禮稱稻穗穉穩穰竈竊竝箏"
     "籠籔籤粹鬻絲經綫總縣縱繪繩繼纃續纒纖缺罐羹"
     "飜聲聰聽肅冐脣腦膣膽臟臺與舊舍舖艷莓莖莊萬"
     "藏藝藥蘆號蠣蝨蠅螢蟲蠶蠻衞裝襃覺覽觀觸諫謠"
     "證譖譯譽讀讓讚豎豐豬貉貍貘貳貮賤賣贊踐軆輕"
     "輛轉辭辯逹遒遞隨遲邊醉醫釀釋鉤錢鎭鐵鑄鑛鑪"
     "鑽閠關陷險隱隸雜靈靜靱頸顏顯餘餠騷驅驛驗髓"
     "體髮鬪鬮鰺鶯鵝鷄鷆鹽麥麩點黨齊齒齡龜堯槇遙"},
    {"newForms", newForms, 378,
     "いえイエ館糺女曽滝鈬兎灯祢枡模竜連亘乗乱予"
     "亜仏来侭伜仮会伝偽僣価倹児免両回冊写処函刃"
     "剰剣剤弁券労勲励勧区却巻参双単器営厳嘱圏国"
     "囲円団図垂埒壊堕圧塁壌壮壷壱壺寿奇奥奨妊淫"
     "嬢学実寝写宝将専対封届属峡岳巌厳帯幣厩広廃"
     "庁弾弥径従恒悪恵悩慎惨憩応懐懴恋戦戯抜担拝"
     "払挟捜挿揺摂撹拠択挙抬拡携収効勅叙数変断晋"
     "昼暁昿曳覇桧条桟栄楽権枢様楼検檪桜欝盗飲欧"
     "歓帰残殱殻殴気没涛浄浅満渓潅滞渋潜沢済湿浜"
     "湾焼炉争為犠狭黙独獣猟献珱画当畴畳畳痴発皐"
     "晰尽真砿砕碍秘禄斎禅礼称稲穂稚穏穣竃窃並筝"
     "篭薮籖粋粥糸経線総県縦絵縄継緕続纏繊欠缶羮"
     "翻声聡聴粛冒唇脳腟胆臓台与旧舎舗艶苺茎荘万"
     "蔵芸薬芦号蛎虱蝿蛍虫蚕蛮衛装褒覚覧観触諌謡"
     "証譛訳誉読譲讃竪豊猪狢狸獏弐弐賎売賛践躰軽"
     "輌転辞弁達逎逓随遅辺酔医醸釈鈎銭鎮鉄鋳鉱鈩"
     "鑚閏関陥険隠隷雑霊静靭頚顔顕余餅騒駆駅験髄"
     "体髪闘籤鯵鴬鵞鶏鷏塩麦麸点党斉歯齢亀尭槙遥"},
};

TEST(Tables, HoldTheirCharactersInOrder) {
  for (const auto& t : kTables) {
    EXPECT_EQ(utf8(bytesOf(t.table)), t.chars) << t.name;
  }
}

TEST(Tables, HoldTwoBytesPerEntry) {
  for (const auto& t : kTables) {
    ASSERT_EQ(t.table.size(), 2 * t.entries) << t.name;
    for (std::size_t i = 0; i < t.entries; ++i) {
      EXPECT_TRUE(isLeadByte(t.table[2 * i])) << t.name << " entry " << i + 1;
    }
  }
}

TEST(Tables, PairedTablesHaveEqualLength) {
  EXPECT_EQ(unvoicedKana.size(), voicedKana.size());
  EXPECT_EQ(katakanaTable.size(), hiraganaTable.size());
  EXPECT_EQ(oldForms.size(), newForms.size());
}

// The code after a character's code within its row; 0x7F is no trail byte.
std::string nextCode(std::string code) {
  std::uint8_t trail = static_cast<std::uint8_t>(code[1]) + 1;
  if (trail == 0x7F) ++trail;
  code[1] = static_cast<char>(trail);
  return code;
}

TEST(Tables, KatakanaRunFromSmallAToNInCodeOrder) {
  std::string expected = sj("ァ");
  for (std::size_t i = 0; i < katakanaTable.size() / 2; ++i) {
    EXPECT_EQ(entryAt(katakanaTable, i), expected) << "entry " << i + 1;
    expected = nextCode(expected);
  }
  EXPECT_EQ(expected, sj("ヴ"));
}

TEST(Tables, HiraganaRunInCodeOrderExceptTheTwoHistoricalKana) {
  std::string code = sj("ぁ");
  for (std::size_t i = 0; i < hiraganaTable.size() / 2; ++i) {
    std::string expected = code;
    // Entries 80 and 81, the partners of ヰ and ヱ, in place of ゐ and ゑ.
    if (i == 79) expected = sj("い");
    if (i == 80) expected = sj("え");
    EXPECT_EQ(entryAt(hiraganaTable, i), expected) << "entry " << i + 1;
    code = nextCode(code);
  }
  EXPECT_EQ(utf8(entryAt(hiraganaTable, 82)), "ん");
}

TEST(Tables, PairsOfPartners) {
  const struct {
    CharTable from;
    CharTable to;
    const char* character;
    const char* expected;
  } kCases[] = {
      // Each table's first and last entries.
      {unvoicedKana, voicedKana, "か", "が"},
      {unvoicedKana, voicedKana, "ホ", "ボ"},
      {voicedKana, unvoicedKana, "ボ", "ホ"},
      {katakanaTable, hiraganaTable, "ァ", "ぁ"},
      {katakanaTable, hiraganaTable, "ン", "ん"},
      {oldForms, newForms, "ゐ", "い"},
      {oldForms, newForms, "遙", "遥"},
      // ヰ and ヱ find い and え; the way back finds the earlier い and え.
      {katakanaTable, hiraganaTable, "ヰ", "い"},
      {katakanaTable, hiraganaTable, "ヱ", "え"},
      {hiraganaTable, katakanaTable, "い", "イ"},
      {hiraganaTable, katakanaTable, "え", "エ"},
      // 對 and 巖 stand twice: the first entry wins.
      {oldForms, newForms, "對", "対"},
      {oldForms, newForms, "巖", "巌"},
      // 女 is its own new form.
      {oldForms, newForms, "女", "女"},
      // Two old forms that share one new form.
      {oldForms, newForms, "冩", "写"},
      {oldForms, newForms, "寫", "写"},
      {oldForms, newForms, "辨", "弁"},
      {oldForms, newForms, "辯", "弁"},
      {oldForms, newForms, "疊", "畳"},
      {oldForms, newForms, "疉", "畳"},
      {oldForms, newForms, "貳", "弐"},
      {oldForms, newForms, "貮", "弐"},
      // New forms that are old forms of other pairs.
      {oldForms, newForms, "壼", "壺"},
      {oldForms, newForms, "壺", "壷"},
      {oldForms, newForms, "鬮", "籤"},
      {oldForms, newForms, "籤", "籖"},
      // Characters the tables do not hold.
      {oldForms, newForms, "漢", ""},
      {oldForms, newForms, "い", ""},
      {katakanaTable, hiraganaTable, "ヴ", ""},
      {katakanaTable, hiraganaTable, "ヵ", ""},
      {katakanaTable, hiraganaTable, "ヶ", ""},
      {hiraganaTable, katakanaTable, "ゐ", ""},
      {hiraganaTable, katakanaTable, "ゑ", ""},
      {unvoicedKana, voicedKana, "ぱ", ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(partner(c.from, c.to, c.character), c.expected) << c.character;
  }
}

TEST(Tables, DuplicatedOldFormsStandSideBySide) {
  const struct {
    const char* old;
    std::size_t first;  // counted from 1
    const char* firstNew;
    const char* secondNew;
  } kCases[] = {
      {"對", 93, "対", "封"},
      {"巖", 99, "巌", "厳"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(lookupChar(oldForms, c.old), c.first - 1) << c.old;
    EXPECT_EQ(utf8(entryAt(oldForms, c.first)), c.old) << c.old;
    EXPECT_EQ(utf8(entryAt(newForms, c.first - 1)), c.firstNew) << c.old;
    EXPECT_EQ(utf8(entryAt(newForms, c.first)), c.secondNew) << c.old;
  }
}

TEST(Lookup, FindsTheFirstMatchingEntry) {
  const struct {
    CharTable table;
    const char* character;
    std::optional<std::size_t> expected;  // counted from 0
  } kCases[] = {
      {hiraganaTable, "ぁ", 0},
      {hiraganaTable, "い", 3},
      {hiraganaTable, "え", 7},
      {hiraganaTable, "ん", 82},
      {oldForms, "對", 92},
      {oldForms, "巖", 98},
      {oldForms, "遙", 377},
      {smallKana, "）", 0},
      {smallKana, "っ", std::nullopt},
      {katakanaTable, "ヴ", std::nullopt},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(lookupChar(c.table, c.character), c.expected) << c.character;
  }
}

TEST(Lookup, ComparesWholeEntriesOnly) {
  // The trail byte of か followed by the lead byte of き spans two entries.
  const std::string ka = sj("か");
  const std::string ki = sj("き");
  EXPECT_EQ(lookup(unvoicedKana, static_cast<std::uint8_t>(ka[1]), static_cast<std::uint8_t>(ki[0])),
            std::nullopt);
  // A lead byte at the end of a text pairs with the zero byte after it.
  EXPECT_EQ(lookup(unvoicedKana, static_cast<std::uint8_t>(ka[0]), 0), std::nullopt);
  EXPECT_EQ(lookup(CharTable{}, static_cast<std::uint8_t>(ka[0]), static_cast<std::uint8_t>(ka[1])),
            std::nullopt);
}

// The quick refusal of characters a table does not hold never changes an
// answer: every two-byte value gives what a plain search of the entries
// gives, in each table and in a table of our own.
TEST(Lookup, AgreesWithASearchOfTheEntriesForEveryCharacter) {
  static constexpr std::uint8_t kOwn[] = {0x82, 0xA0, 0x41, 0x42, 0x82, 0xA0};
  const CharTable tables[] = {unvoicedKana,  voicedKana, smallKana, katakanaTable,
                              hiraganaTable, oldForms,   newForms,  CharTable{kOwn}};
  for (const CharTable table : tables) {
    for (int b1 = 0; b1 < 256; ++b1) {
      for (int b2 = 0; b2 < 256; ++b2) {
        std::optional<std::size_t> expected;
        for (std::size_t i = 0; i + 1 < table.size() && !expected; i += 2) {
          if (table[i] == b1 && table[i + 1] == b2) expected = i / 2;
        }
        ASSERT_EQ(lookup(table, static_cast<std::uint8_t>(b1), static_cast<std::uint8_t>(b2)), expected)
            << std::hex << b1 << " " << b2 << " in a table of " << std::dec << table.size() / 2;
      }
    }
  }
}

}  // namespace
}  // namespace kanaro::text
