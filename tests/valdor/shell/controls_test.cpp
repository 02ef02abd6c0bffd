// The lower half of the editing screen and the start-up screens, drawn in
// the real fonts and compared with the same text drawn where it belongs.
#include "valdor/shell/controls.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "tests/valdor/shell/shell_fixture.h"
#include "valdor/shell/editing_display.h"
#include "valdor/shell/mouse_pointer.h"
#include "valdor/shell/startup_screens.h"

namespace {

using platform::InputEvent;
using platform::InputKind;

const std::string kFontDir = std::string(SUITE_SOURCE_DIR) + "/data/fnt/";

// Each test gets a headless shell in the editing mode with the three real fonts loaded. The
// constructor uses EXPECT because googletest's ASSERT macros return early and cannot be used in a
// constructor, so a failed load is reported and the test still runs on.
struct Screens : shell_test::HeadlessShell {
  morph::ShellFonts fonts;
  Screens() {
    EXPECT_EQ(morph::readFontFile(kFontDir + "italics.fnt", fonts.italics),
              morph::FontResult::kLoaded);
    EXPECT_EQ(morph::readFontFile(kFontDir + "thin.fnt", fonts.thin), morph::FontResult::kLoaded);
    EXPECT_EQ(morph::readFontFile(kFontDir + "bigserif.fnt", fonts.bigserif),
              morph::FontResult::kLoaded);
    EXPECT_EQ(morph::tryChooseEditingMode(shell, morph::kEnglish), 0);
  }
  // The pixels of `text` drawn alone at (x, y) on a black screen, compared
  // with the same cells of the screen under test.
  bool shows(const morph::BitmapFont& font, int x, int y, const std::string& text, std::uint8_t fg,
             std::uint8_t bg, std::uint8_t bold) {
    // A second shell state holds the expected picture, so drawing the reference text never alters
    // the screen under test. It needs the same editing mode, since pixels are read back from both
    // states by the same coordinates.
    morph::ShellState probe;
    morph::makeHeadlessForTests(probe);
    EXPECT_EQ(morph::tryChooseEditingMode(probe, morph::kEnglish), 0);
    morph::drawText(probe, font, 10, 14, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                    text, fg, bg, bold);
    // Text drawn at x inks from x + 1, so columns run from 1 to 10 times the length: "OK" at 300
    // fills 301 to 320. The length is counted in bytes, so `text` must already be in the fonts'
    // code page, with one byte for each cell.
    for (int r = 0; r < 14; ++r)
      for (int c = 1; c <= 10 * static_cast<int>(text.size()); ++c)
        if (morph::pixelAt(shell, x + c, y + r) != morph::pixelAt(probe, x + c, y + r))
          return false;
    return true;
  }
};

// One expected text on the panel. The font is a pointer to member, so the tables can name a face
// without holding the fixture's loaded fonts; `fonts.*l.font` picks the real one.
struct PanelLine {
  const morph::BitmapFont morph::ShellFonts::*font;
  int x, y;
  const char* text;
  std::uint8_t fg, bg, bold;
};

TEST_F(Screens, InfoPanelInBothLanguages) {
  const morph::PanelFacts facts{"tga\\photo1.tga", "tga\\photo2.tga", 300, "anim\\save"};
  using F = morph::ShellFonts;
  // Each value begins where its label's cells end. The English labels are 19 characters long, so a
  // label at 10 puts its value at 10 + 19 * 10 = 200.
  const PanelLine english[] = {
      {&F::bigserif, 10, 300, "Initial photo    : ", 2, 0, 0},
      {&F::italics, 200, 300, "tga\\photo1.tga", 14, 0, 0},
      {&F::bigserif, 10, 320, "Final photo      : ", 2, 0, 0},
      {&F::italics, 200, 320, "tga\\photo2.tga", 14, 0, 0},
      {&F::bigserif, 10, 340, "Number of frames : ", 2, 0, 0},
      {&F::italics, 200, 340, "300", 14, 0, 0},
      {&F::bigserif, 10, 360, "Save to file     : ", 2, 0, 0},
      {&F::italics, 200, 360, "anim\\save", 14, 0, 0},
      {&F::italics, 90, 385, "< Press any key to start Valdor calculation >", 4, 0, 0},
      {&F::thin, 450, 230, "Normal Quality", 15, 0, 1},
      {&F::bigserif, 480, 360, "EXIT", 15, 0, 0},
      {&F::bigserif, 450, 280, "DESTINATION : ", 15, 0, 0},
      {&F::thin, 400, 320, "TGA files", 160, 128, 1},
      {&F::thin, 400, 340, "TGA intermediary file", 160, 128, 1},
  };
  // The French labels have 18 characters, giving 10 + 180 = 190, except the save label, whose 24
  // characters put its value at 250. Literals are split after \x82 where the next letter is a hex
  // digit, or the compiler would read it as part of the escape.
  const PanelLine french[] = {
      {&F::bigserif, 10, 300, "Photo initiale  : ", 2, 0, 0},
      {&F::italics, 190, 300, "tga\\photo1.tga", 14, 0, 0},
      {&F::bigserif, 10, 320, "Photo finale    : ", 2, 0, 0},
      {&F::italics, 190, 320, "tga\\photo2.tga", 14, 0, 0},
      {&F::bigserif, 10, 340, "Nombre d'images : ", 2, 0, 0},
      {&F::italics, 190, 340, "300", 14, 0, 0},
      {&F::bigserif, 10, 360, "Fichier de sauvegarde : ", 2, 0, 0},
      {&F::italics, 250, 360, "anim\\save", 14, 0, 0},
      {&F::italics, 70, 385, "< Appuyer sur une touche pour lancer les calculs >", 4, 0, 0},
      {&F::thin, 450, 230, "Qualit\x82 Normale", 15, 0, 1},
      {&F::bigserif, 480, 360, "SORTIE", 15, 0, 0},
      {&F::bigserif, 450, 280, "DESTINATION : ", 15, 0, 0},
      {&F::thin, 400, 320, "Fichiers TGA", 160, 128, 1},
      {&F::thin, 400, 340,
       "Image interm\x82"
       "diaire TGA",
       160, 128, 1},
  };
  // The list holds pointers to whole arrays, so both tables must have the same number of rows.
  // With different counts the two pairs would differ in type and the loop would not compile.
  for (const auto& [language, lines] :
       {std::pair{morph::kEnglish, &english}, std::pair{morph::kFrench, &french}}) {
    SCOPED_TRACE(int(language));
    // The mode is chosen with kEnglish on both passes, so the French texts can come only from the
    // language given to drawInfoPanel.
    EXPECT_EQ(morph::tryChooseEditingMode(shell, morph::kEnglish), 0);
    // Starts at 1 so that the 0 expected afterwards proves the panel itself resets the quality, in
    // step with the "Normal Quality" text it draws.
    std::uint8_t highQuality = 1;
    morph::drawInfoPanel(shell, fonts, language, facts, highQuality);
    EXPECT_EQ(highQuality, 0);
    for (const PanelLine& l : *lines)
      EXPECT_TRUE(shows(fonts.*l.font, l.x, l.y, l.text, l.fg, l.bg, l.bold)) << l.text;
    // Nothing above the panel is touched.
    for (int y = 0; y < 220; ++y)
      for (int x = 0; x < 640; ++x) ASSERT_EQ(morph::pixelAt(shell, x, y), 0) << x << "," << y;
  }
}

TEST(FitToCells, LongTextKeepsItsEndBehindAMark) {
  // The mark takes one of the cells. Nine characters fit in 9 cells unchanged; in 8 cells the mark
  // is followed by the last 7, "im\save". One cell leaves room for the mark alone, and zero cells
  // give an empty string.
  const std::pair<std::pair<const char*, int>, const char*> cases[] = {
      {{"anim\\save", 9}, "anim\\save"},
      {{"anim\\save", 23}, "anim\\save"},
      {{"anim\\save", 8},
       "\xAE"
       "im\\save"},
      {{"abc", 1}, "\xAE"},
      {{"abc", 0}, ""},
      {{"", 3}, ""},
  };
  for (const auto& [in, out] : cases)
    EXPECT_EQ(morph::fitToCells(in.first, in.second), out) << in.first << " in " << in.second;
}

// A name is the user's text in UTF-8; the panel draws it in the fonts' own
// code page, one glyph a character.
TEST_F(Screens, NamesThatAreNotAsciiShowTheirOwnGlyphs) {
  // The facts carry raw UTF-8, so the conversion has to happen inside drawInfoPanel. The save name
  // is split after \xA7 because the "a" that follows is a hex digit and would join the escape.
  const morph::PanelFacts facts{"phot\xC3\xA9.tga", "\xE6\x97\xA5.tga", 3,
                                "fa\xC3\xA7"
                                "ade"};
  std::uint8_t highQuality = 0;
  morph::drawInfoPanel(shell, fonts, morph::kEnglish, facts, highQuality);
  EXPECT_TRUE(shows(fonts.italics, 200, 300, "phot\x82.tga", 14, 0, 0));
  // The three bytes of the first character become a single "?", so ".tga" starts in the second
  // cell, at x = 210, and not in the fourth.
  EXPECT_TRUE(shows(fonts.italics, 200, 320, "?.tga", 14, 0, 0));
  EXPECT_TRUE(shows(fonts.italics, 200, 360,
                    "fa\x87"
                    "ade",
                    14, 0, 0));
}

// Long values end one blank cell before the control on their row begins.
TEST_F(Screens, LongValuesStayLeftOfTheControls) {
  const std::string longName(60, 'w');
  // The photo names have 67 characters and the save name 62, too long for every row, even the
  // first with its 44 or 45 cells. The digits 1 and 2 sit near the end, the part that shortening
  // keeps, so a mix-up of the two photos would show.
  const morph::PanelFacts facts{"a/" + longName + "1.tga", "b/" + longName + "2.tga", 2048,
                                "c/" + longName};
  for (const std::uint8_t language : {morph::kEnglish, morph::kFrench}) {
    SCOPED_TRACE(int(language));
    EXPECT_EQ(morph::tryChooseEditingMode(shell, morph::kEnglish), 0);
    std::uint8_t highQuality = 0;
    morph::drawInfoPanel(shell, fonts, language, facts, highQuality);
    const int valueX = language == morph::kFrench ? 190 : 200;
    const int saveX = language == morph::kFrench ? 250 : 200;
    // The cells between the value and the control at 400 or 480, less one for the blank. In
    // English this gives 200 / 10 - 1 = 19 and 280 / 10 - 1 = 27; in French 210 / 10 - 1 = 20 and
    // 230 / 10 - 1 = 22.
    const int secondCells = (400 - valueX) / 10 - 1, saveCells = (480 - saveX) / 10 - 1;
    EXPECT_TRUE(shows(fonts.italics, valueX, 320,
                      morph::fitToCells(facts.secondPhotoName, secondCells), 14, 0, 0));
    EXPECT_TRUE(
        shows(fonts.italics, saveX, 360, morph::fitToCells(facts.saveName, saveCells), 14, 0, 0));
    // One blank between a shortened name and the label after it.
    for (const auto& [y, from, to] : {std::tuple{320, valueX + 10 * secondCells + 1, 400},
                                      {360, saveX + 10 * saveCells + 1, 480}})
      for (int r = y; r < y + 14; ++r)
        for (int x = from; x <= to; ++x) ASSERT_EQ(morph::pixelAt(shell, x, r), 0) << x << "," << r;
    // The first row has no control: its value may use the whole width.
    EXPECT_TRUE(shows(fonts.italics, valueX, 300,
                      morph::fitToCells(facts.firstPhotoName, (640 - valueX) / 10), 14, 0, 0));
    // The controls show whole, and nothing runs on past them.
    const std::string frames = language == morph::kFrench ? "Fichiers TGA" : "TGA files";
    const std::string exit = language == morph::kFrench ? "SORTIE" : "EXIT";
    EXPECT_TRUE(shows(fonts.thin, 400, 320, frames, 160, 128, 1));
    EXPECT_TRUE(shows(fonts.bigserif, 480, 360, exit, 15, 0, 0));
    // The first column past a label is its x plus 1 plus ten for each character. "TGA files" at
    // 400 ends at 490, so the check starts at 491; "EXIT" at 480 ends at 520, so it starts at 521.
    for (const auto& [top, from] : {std::pair{320, 401 + 10 * static_cast<int>(frames.size())},
                                    {360, 481 + 10 * static_cast<int>(exit.size())}})
      for (int y = top; y < top + 14; ++y)
        for (int x = from; x < 640; ++x) ASSERT_EQ(morph::pixelAt(shell, x, y), 0) << x << "," << y;
  }
}

TEST_F(Screens, OutputItemsSelectOneAtATimeAndCoverEachOther) {
  EXPECT_EQ(morph::tryStartPointer(shell, morph::kEnglish), 0);
  // The starting mode must agree with the two items drawn next, where item 2 is the selected one,
  // because selectOutputMode changes both the variable and the screen.
  std::uint8_t mode = 2;
  morph::drawOutputItem(shell, fonts, morph::kEnglish, 2, true);
  morph::drawOutputItem(shell, fonts, morph::kEnglish, 3, false);
  morph::selectOutputMode(shell, fonts, morph::kEnglish, mode, 3);
  EXPECT_EQ(mode, 3);
  // The pointer is hidden before pixels are compared, so that it cannot cover the cells being
  // read, and shown again before the next selection.
  morph::hidePointer(shell);
  EXPECT_TRUE(shows(fonts.thin, 400, 320, "TGA files", 160, 128, 1));
  // A selected item is drawn in bigserif with colour 191, an unselected one in thin with 160. Both
  // use background 128, and the same cells must match completely, so no trace of the other face
  // may remain.
  EXPECT_TRUE(shows(fonts.bigserif, 400, 340, "TGA intermediary file", 191, 128, 1));
  morph::showPointer(shell);
  morph::selectOutputMode(shell, fonts, morph::kEnglish, mode, 3);  // again: no change
  morph::hidePointer(shell);
  EXPECT_TRUE(shows(fonts.bigserif, 400, 340, "TGA intermediary file", 191, 128, 1));
  morph::showPointer(shell);
  // Changing the language along with the mode shows that the label is drawn from the argument of
  // this call: the 12 cells of "Fichiers TGA" must replace the 9 of "TGA files".
  morph::selectOutputMode(shell, fonts, morph::kFrench, mode, 2);
  morph::hidePointer(shell);
  EXPECT_EQ(mode, 2);
  EXPECT_TRUE(shows(fonts.bigserif, 400, 320, "Fichiers TGA", 191, 128, 1));
}

TEST_F(Screens, QualityToggleBlanksWaits100MsAndFlips) {
  EXPECT_EQ(morph::tryStartPointer(shell, morph::kEnglish), 0);
  std::uint8_t highQuality = 0;
  // The panel comes first because it puts the longer "Normal Quality" on the screen, which the
  // toggle must then clear away.
  morph::drawInfoPanel(shell, fonts, morph::kEnglish, {"a.tga", "b.tga", 15, "s"}, highQuality);
  const auto start = std::chrono::steady_clock::now();
  morph::toggleQuality(shell, fonts, morph::kEnglish, highQuality);
  // Only a lower bound is checked, on a clock that never runs backwards, so a slow machine cannot
  // fail the test.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  EXPECT_EQ(highQuality, 1);
  morph::hidePointer(shell);
  // The new text has 12 characters and ends at column 570, while the old one had 14 and reached
  // 590. The loop after this checks the 20 columns between, 571 to 590.
  EXPECT_TRUE(shows(fonts.thin, 450, 230, "High Quality", 15, 0, 1));
  // The longer old text is blanked, not left showing past the new one.
  for (int x = 450 + 1 + 120; x <= 450 + 140; ++x)
    for (int y = 230; y < 244; ++y) ASSERT_EQ(morph::pixelAt(shell, x, y), 0);
  morph::showPointer(shell);
  morph::toggleQuality(shell, fonts, morph::kFrench, highQuality);
  EXPECT_EQ(highQuality, 0);
  morph::hidePointer(shell);
  EXPECT_TRUE(shows(fonts.thin, 450, 230, "Qualit\x82 Normale", 15, 0, 1));
}

InputEvent move(int x, int y) { return {InputKind::kMove, x, y, 0}; }
// A press or release carries the position 0, 0. The screens take the place of a click from the
// move before it, so a script must move first.
InputEvent press() { return {InputKind::kPress, 0, 0, 0}; }
InputEvent release() { return {InputKind::kRelease, 0, 0, 0}; }

// Appends one whole click to the script, so calls queue up in order. The button is held across two
// moves and is up again before the last one, which leaves the next click to start from a released
// button.
void click(std::deque<InputEvent>& script, int x, int y) {
  for (const InputEvent& e : {move(x, y), press(), move(x, y), move(x, y), release(), move(x, y)})
    script.push_back(e);
}

TEST_F(Screens, LanguageFrenchThenEnglishThenOkLeavesOneXOnEnglish) {
  auto& script = shell.display.script;
  // The y values fall inside the 14 pixel rows of the lines: 165 in the French line at 160, 195 in
  // the English line at 190 and 305 in the OK at 300.
  click(script, 600, 165);  // the rows decide, not x
  click(script, 20, 195);
  click(script, 300, 305);
  script.push_back({InputKind::kKey, 0, 0, 'z'});  // never reached: OK ends the screen
  std::uint8_t language = morph::kEnglish;
  EXPECT_EQ(morph::runLanguageScreen(shell, fonts, language), 0);
  EXPECT_EQ(language, morph::kEnglish);
  // This must be an ASSERT, since calling back() on an empty deque is undefined. The "z" has to be
  // still in the script and not in the key buffer, which shows that the screen stopped reading
  // events at OK.
  ASSERT_FALSE(script.empty());
  EXPECT_EQ(script.back().key, 'z');
  EXPECT_TRUE(shell.keys.keys.empty());
  morph::hidePointer(shell);
  // The brackets drawn at 200 leave two blank cells, columns 211 to 230. An X drawn at 215 fills
  // 216 to 225, centred between them.
  EXPECT_TRUE(shows(fonts.bigserif, 215, 190, "X", 14, 0, 1));
  EXPECT_TRUE(shows(fonts.bigserif, 200, 160,
                    "[  ] Version Fran\x87"
                    "aise",
                    15, 0, 0));
  EXPECT_TRUE(shows(fonts.bigserif, 300, 300, "OK", 13, 0, 0));
  EXPECT_TRUE(shows(fonts.italics, 30, 35, "KORVA Presents", 15, 0, 0));
  // Only one X: the French line's brackets hold nothing.
  EXPECT_TRUE(shows(fonts.bigserif, 200, 160, "[  ]", 15, 0, 0));
  // The X lies within these four cells, so a comparison with empty brackets has to fail here.
  EXPECT_FALSE(shows(fonts.bigserif, 200, 190, "[  ]", 15, 0, 0));
}

TEST_F(Screens, LanguageScreenStartsOnFrenchAndTakesTheKeyThatEndsIt) {
  auto& script = shell.display.script;
  // The pointer passes over the English line without a press, which must not select it.
  script.push_back(move(250, 195));  // over English, no press
  script.push_back(move(250, 196));
  script.push_back({InputKind::kKey, 0, 0, 13});
  script.push_back({InputKind::kKey, 0, 0, 'n'});
  std::uint8_t language = morph::kEnglish;
  EXPECT_EQ(morph::chooseLanguage(shell, fonts, language), 0);
  // The variable went in as English and comes out French, so the value passed in does not decide
  // which line starts selected.
  EXPECT_EQ(language, morph::kFrench);
  // The Enter that answered the screen is gone; the next key is the editing loop's.
  EXPECT_TRUE(morph::keyPressed(shell));
  EXPECT_EQ(morph::readKey(shell), 'n');
  // The mouse handler must be detached by the time chooseLanguage returns.
  EXPECT_EQ(shell.mouse.handler, nullptr);
}

// An arrow or a function key comes as two codes: the first answers the
// screen, and the second must not answer the next one (it would start the
// calculation from the editing screen before the user saw it).
TEST_F(Screens, AnExtendedKeyEndsTheLanguageScreenWhole) {
  auto& script = shell.display.script;
  script.push_back({InputKind::kExtendedKey, 0, 0, 77});  // the right arrow
  script.push_back({InputKind::kKey, 0, 0, 'n'});
  std::uint8_t language = morph::kEnglish;
  EXPECT_EQ(morph::chooseLanguage(shell, fonts, language), 0);
  EXPECT_EQ(language, morph::kFrench);
  EXPECT_TRUE(morph::keyPressed(shell));
  // Had the second code been left behind, this read would return 77 in place of "n".
  EXPECT_EQ(morph::readKey(shell), 'n');
}

// The script stays empty here, unlike in the tests above, and chooseLanguage must return without
// waiting for an answer.
TEST_F(Screens, WithNoWindowTheLanguageComesFromTheLocale) {
  // A null pointer stands for an unset variable and "" for one that is set but empty. The first
  // non-empty value in the order LC_ALL, LC_MESSAGES, LANG decides, so fr_CA in LC_MESSAGES wins
  // over en_US in LANG.
  struct Case {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    std::uint8_t expected;
  } const cases[] = {
      {nullptr, nullptr, nullptr, morph::kEnglish},
      {nullptr, nullptr, "fr_FR.UTF-8", morph::kFrench},
      {nullptr, nullptr, "fr", morph::kFrench},
      {nullptr, nullptr, "en_GB.UTF-8", morph::kEnglish},
      {nullptr, "fr_CA.UTF-8", "en_US.UTF-8", morph::kFrench},
      {"C", "fr_FR.UTF-8", "fr_FR.UTF-8", morph::kEnglish},  // LC_ALL overrides the rest
      {"", "", "fr_BE", morph::kFrench},                     // empty counts as unset
      {nullptr, nullptr, "french", morph::kFrench},
  };
  // Each case sets or removes all three variables, so nothing carries over from the case before.
  // The branch is needed because setenv must not be given a null value.
  const auto put = [](const char* name, const char* value) {
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "-") + " " + (c.lcMessages ? c.lcMessages : "-") +
                 " " + (c.lang ? c.lang : "-"));
    put("LC_ALL", c.lcAll);
    put("LC_MESSAGES", c.lcMessages);
    put("LANG", c.lang);
    std::uint8_t language = 0;
    EXPECT_EQ(morph::chooseLanguage(shell, fonts, language), 0);
    EXPECT_EQ(language, c.expected);
  }
  // The environment belongs to the whole process, so the variables are removed here and the last
  // case does not reach later tests.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) ::unsetenv(name);
}

TEST_F(Screens, TitleScreenWaitsForEnterThenClearsTheScreen) {
  // The "a" must be read and ignored, the Enter (13) ends the screen, and the "b" must stay, which
  // is the one event counted afterwards.
  shell.display.script = {
      {InputKind::kKey, 0, 0, 'a'}, {InputKind::kKey, 0, 0, 13}, {InputKind::kKey, 0, 0, 'b'}};
  EXPECT_EQ(morph::showTitleScreen(shell, fonts), 0);
  EXPECT_EQ(shell.display.script.size(), 1u);
  // Every third pixel in both directions is enough of a sample to find leftover text or picture.
  for (int y = 0; y < 400; y += 3)
    for (int x = 0; x < 640; x += 3) ASSERT_EQ(morph::pixelAt(shell, x, y), 0);
}

TEST(StartupText, UsageAndMemoryCheck) {
  // The usage text is expected on standard output, while the memory check is watched on standard
  // error, where it must stay silent when it returns 0.
  testing::internal::CaptureStdout();
  morph::showUsage();
  EXPECT_EQ(
      testing::internal::GetCapturedStdout(),
      shell_test::lines({"VALDOR v3.0", "",
                         "Usage : VALDOR image1 image2 nb_images save_file [grille_file]", "",
                         "ex : VALDOR tga\\photo1 tga\\photo2 15 anim\\save gri\\grille", ""}));
  testing::internal::CaptureStderr();
  EXPECT_EQ(morph::checkExtendedMemory(), 0);  // this machine has the memory
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
