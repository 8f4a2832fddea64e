/*
 * Checks the sound and preset menus from their entries up to the effect of a choice in a live
 * editor. The first tests turn a menu into a flat list of plain entries and compare it with an
 * expected list, or call the naming, listing and stepping helpers directly. The fixture tests then
 * hand menu ids to the editor through a probe, or click its arrows and chips, and read the result
 * from the processor. Those ids are the link between both halves: the lists fix which id an entry
 * carries, and the later tests fix what that id does.
 */
#include "EditorProbe.h"
#include "EditorTestSupport.h"
#include "editor/Menus.h"
#include "support/AudioFixtures.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace pelimor;

namespace
{
// One menu entry as the tests compare it.
struct Entry
{
    // The defaults describe an ordinary enabled entry, so the expected lists spell out only what
    // differs. The lists fill these fields by position, so a new field belongs at the end.
    juce::String text;
    int id = 0;
    bool enabled = true;
    bool ticked = false;
    bool header = false;
    bool separator = false;
    bool breakAfter = false;

    // Compares every field. A field added above has to be added here and in the printing below, or
    // a difference in it goes unnoticed.
    bool operator== (const Entry& o) const
    {
        return text == o.text && id == o.id && enabled == o.enabled && ticked == o.ticked && header == o.header
               && separator == o.separator && breakAfter == o.breakAfter;
    }
};

// Lets the test framework print readable entries when two lists differ. Only flags that depart
// from the defaults are written out.
std::ostream& operator<< (std::ostream& out, const Entry& e)
{
    return out << "[" << e.id << " '" << e.text << "'" << (e.enabled ? "" : " disabled") << (e.ticked ? " ticked" : "")
               << (e.header ? " header" : "") << (e.separator ? " separator" : "") << (e.breakAfter ? " break" : "")
               << "]";
}

// Flattens a menu in display order. Headers and separators are items of their own in the
// framework, while a column break is a flag on the item before it.
std::vector<Entry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<Entry> entries;
    // The iterator starts before the first item, so next() has to run before getItem(), and an
    // empty menu gives an empty list.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        entries.push_back ({ item.text, item.itemID, item.isEnabled, item.isTicked, item.isSectionHeader,
                             item.isSeparator, item.shouldBreakAfter });
    }
    return entries;
}

// Headers carry id 0, which the framework reserves for "nothing chosen", so no choice can report
// one.
Entry header (const char* text) { return { text, 0, true, false, true }; }
Entry item (int id, const juce::String& text, bool ticked = false, bool enabled = true)
{
    return { text, id, enabled, ticked };
}

// The position in this list decides the id: the entry at index i has id i + 1, so "Choir" is 1 and
// "Breath" is 9.
const juce::StringArray builtIns { "Choir", "Felt", "Bells", "Strings", "Harp", "Glass", "Drums", "Dusk", "Breath" };

// Takes an index, not an id: 3 ticks "Strings", whose id is 4. Passing -1 matches no index and
// ticks nothing.
std::vector<Entry> builtInEntries (int ticked)
{
    std::vector<Entry> entries { header ("built in") };
    for (int i = 0; i < builtIns.size(); ++i)
        entries.push_back (item (i + 1, builtIns[i], i == ticked));
    return entries;
}

// Takes the first list by value, so appending to it leaves the caller's list alone.
std::vector<Entry> joined (std::vector<Entry> a, const std::vector<Entry>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// Five presets over three categories, enough to see the columns.
const std::vector<FactoryPreset> smallBank {
    { "First Light", "Pads", "Choir", "", "" },
    { "Slow Orbit", "Pads", "Strings", "", "" },
    { "Felt Moon", "Keys", "Felt", "", "" },
    { "Pulsar", "Sequences", "Drums", "", "" },
    { "Morse", "Sequences", "Drums", "", "" },
};

// Creates the parent folder first, because writing the file needs it to exist.
void touch (const juce::File& file, const char* bytes = "x")
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (bytes);
}
} // namespace

TEST (SoundMenu, BuiltInSoundShowsTwoHeadersAndTenItems)
{
    SoundMenuFacts facts;
    facts.hasSound = true;
    facts.builtInIndex = 3;
    // Without a user sound the tune and keep entries are left out, not just disabled. That leaves
    // the load entry and nine sounds, ten in all.
    const auto expected = joined ({ header ("your own"), item (100, "Load a sound...") }, builtInEntries (3));
    EXPECT_EQ (entriesOf (makeSoundMenu (facts, builtIns)), expected);
}

TEST (SoundMenu, UserSoundOffersTuningAndKeeping)
{
    // The note name comes from the root rounded to a whole key, with 60 called C3: 57.2 becomes
    // 57, which is A2. A root of -1 stands for no single note. In that case, or when there is no
    // sound at all, the tune entry is disabled and loses its tick, even if inTune is set as in the
    // fourth row.
    const struct
    {
        bool hasSound;
        float root;
        bool inTune, keep;
        Entry tune;
    } cases[] = {
        { true, 69.0f, false, true, item (101, "Tune it to the keyboard (it plays A3)") },
        { true, 57.2f, true, false, item (101, "Tune it to the keyboard (it plays A2)", true) },
        { true, 60.0f, true, true, item (101, "Tune it to the keyboard (it plays C3)", true) },
        { true, -1.0f, true, true, item (101, "Tune it to the keyboard (no single note found)", false, false) },
        { false, 69.0f, false, false, item (101, "Tune it to the keyboard (no single note found)", false, false) },
    };
    for (const auto& c : cases)
    {
        SoundMenuFacts facts;
        facts.userSound = true;
        facts.hasSound = c.hasSound;
        facts.rootNote = c.root;
        facts.inTune = c.inTune;
        facts.keepSound = c.keep;
        const auto expected = joined ({ header ("your own"), item (100, "Load a sound..."), c.tune,
                                        item (102, "Keep it when I change preset", c.keep) },
                                      builtInEntries (-1));
        // The expected list is built with -1, since a user sound leaves all the built-in ones
        // unticked.
        EXPECT_EQ (entriesOf (makeSoundMenu (facts, builtIns)), expected) << c.root;
    }
}

TEST (SoundMenu, NoSoundTicksNothing)
{
    SoundMenuFacts facts;
    // Index 0 is a valid sound, so "Choir" would be ticked if the menu looked at the index alone.
    // hasSound is left at its default here.
    facts.builtInIndex = 0;
    for (const auto& e : entriesOf (makeSoundMenu (facts, builtIns)))
        EXPECT_FALSE (e.ticked) << e;
}

TEST (PresetMenu, OneColumnPerCategoryThenYoursThenOpen)
{
    test::TemporaryFolder folder;
    const juce::Array<juce::File> files { folder.file ("Morse.pelimor"), folder.file ("night drive.pelimor") };
    // Factory ids count on through the categories from 1, user files start at 1000, and opening a
    // file is 900. The last entry of each category carries the break, "Morse" too because the
    // "yours" column follows it. The tick goes by name alone, so the factory "Morse" and the user
    // file of that name are both ticked.
    const std::vector<Entry> expected {
        header ("pads"),
        item (1, "First Light"),
        { "Slow Orbit", 2, true, false, false, false, true },
        header ("keys"),
        { "Felt Moon", 3, true, false, false, false, true },
        header ("sequences"),
        item (4, "Pulsar"),
        { "Morse", 5, true, true, false, false, true },
        header ("yours"),
        item (1000, "Morse", true),
        item (1001, "night drive"),
        { {}, 0, true, false, false, true, false },
        item (900, "Open a preset file..."),
    };
    EXPECT_EQ (entriesOf (makePresetMenu (smallBank, files, "Morse")), expected);
}

TEST (PresetMenu, NoUserFilesNoYoursColumn)
{
    const auto entries = entriesOf (makePresetMenu (smallBank, {}, "morse"));
    // Three headers, five presets, the separator and the open entry make ten. The fixed indexes
    // below rely on this count.
    ASSERT_EQ (entries.size(), 10u);
    EXPECT_EQ (entries[7], item (5, "Morse")); // case counts: not ticked, and no break after it
    EXPECT_TRUE (entries[8].separator);
    EXPECT_EQ (entries[9], item (900, "Open a preset file..."));
    for (const auto& e : entries)
        EXPECT_NE (e.text, "yours");
}

TEST (PresetMenu, TheFactoryBankHasAColumnPerCategory)
{
    const auto& bank = factoryPresets();
    // A category is added whenever it differs from the one just before it, not when it is new. If
    // the bank returned to an earlier category, the list would name it twice and fail against the
    // five names below.
    juce::StringArray categories;
    for (const auto& preset : bank)
        if (categories.isEmpty() || categories[categories.size() - 1] != juce::String (preset.category).toLowerCase())
            categories.add (juce::String (preset.category).toLowerCase());

    const auto entries = entriesOf (makePresetMenu (bank, {}, bank[0].name));
    juce::StringArray headers;
    int breaks = 0, items = 0;
    for (const auto& e : entries)
    {
        if (e.header)
            headers.add (e.text);
        breaks += e.breakAfter ? 1 : 0;
        // Counts what can be chosen: the presets and the entry that opens a file, hence the + 1
        // below.
        items += (! e.header && ! e.separator) ? 1 : 0;
    }
    EXPECT_EQ (headers, categories);
    EXPECT_EQ (headers, (juce::StringArray { "pads", "keys", "sequences", "slices", "textures" }));
    // There is one break fewer than there are columns, since no "yours" column follows the last
    // category here.
    EXPECT_EQ (breaks, categories.size() - 1);
    EXPECT_EQ (items, (int) bank.size() + 1);
    // Entry 0 is the first header, so the first preset is entry 1.
    EXPECT_TRUE (entries[1].ticked);
}

TEST (PresetNames, DisplayNameIsTheFileNameWithoutExtension)
{
    // The name runs from the last slash or backslash to the last dot after it. So "v1.2 final"
    // keeps its first dot, the dot in "odd.folder" doesn't count, and a file named only ".pelimor"
    // gives an empty name. The backslash row has to work on any platform, as a stored path may
    // come from another one.
    const struct { const char* path; const char* name; } cases[] = {
        { "/home/me/Pelimor Presets/Night.pelimor", "Night" },
        { "/home/me/Pelimor Presets/v1.2 final.pelimor", "v1.2 final" },
        { "/home/me/odd.folder/plain", "plain" },
        { "C:\\Users\\me\\Documents\\Pelimor Presets\\Dawn.pelimor", "Dawn" },
        { "/home/me/.pelimor", "" },
        { "Night", "Night" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (presetDisplayName (c.path), c.name) << c.path;
}

TEST (PresetNames, UserListIgnoresCaseAndSubfolders)
{
    test::TemporaryFolder folder;
    for (const char* name : { "b.pelimor", "A.pelimor", "c.pelimor", "D.PELIMOR", "notes.txt", "e.pelimor.bak" })
        touch (folder.file (name));
    touch (folder.file ("inner").getChildFile ("deep.pelimor"));
    // A folder with the right extension must not be listed as a preset.
    folder.file ("folder.pelimor").createDirectory();

    juce::StringArray names;
    for (const auto& f : presetFilesIn (folder.folder()))
        names.add (f.getFileName());
    // The order ignores case: comparing by character code would put "D.PELIMOR" before
    // "b.pelimor". The extension is matched without case too, but it has to come last, which
    // leaves out "e.pelimor.bak".
    EXPECT_EQ (names, (juce::StringArray { "A.pelimor", "b.pelimor", "c.pelimor", "D.PELIMOR" }));

    // A folder that doesn't exist gives an empty list, the same as one without presets.
    EXPECT_TRUE (presetFilesIn (folder.file ("missing")).isEmpty());
}

TEST (Stepping, BuiltInSoundsWrap)
{
    // With nine sounds the step wraps at both ends: 8 + 1 gives 0 and 0 - 1 gives 8. An index of
    // -1 goes through the same sum, so one step back is -2, which wraps to 7. With no sound loaded
    // the result is 0 in both directions, whatever the index says.
    const struct { int current; bool has; int delta; int next; } cases[] = {
        { 8, true, 1, 0 }, { 0, true, -1, 8 }, { 3, true, 1, 4 }, { 3, true, -1, 2 },
        { -1, true, 1, 0 }, { -1, true, -1, 7 }, { 5, false, 1, 0 }, { 5, false, -1, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (steppedBuiltInSound (c.current, c.has, c.delta, 9), c.next) << c.current << " " << c.delta;
}

TEST (Stepping, PresetsFollowTheLastMatch)
{
    // "Pulsar" is at 2 and at 4, and the step starts from 4: forward gives 5, back gives 3. An
    // unknown name enters the list at its near end, 0 going forward and 5 going back. "first
    // light" counts as unknown because case matters, so it gives 0, where a match would give 1.
    const juce::StringArray names { "First Light", "Slow Orbit", "Pulsar", "Mine", "Pulsar", "Zed" };
    const struct { const char* current; int delta; int next; } cases[] = {
        { "First Light", 1, 1 }, { "First Light", -1, 5 }, { "Zed", 1, 0 }, { "Slow Orbit", -1, 0 },
        { "Pulsar", 1, 5 },   // a user file named like a factory preset: after the user file
        { "Pulsar", -1, 3 },
        { "nowhere", 1, 0 }, { "nowhere", -1, 5 }, { "first light", 1, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (steppedPreset (names, c.current, c.delta), c.next) << c.current << " " << c.delta;
    // An empty list has nothing to step to, and -1 says so. A caller has to test for it before
    // using the result as an index.
    EXPECT_EQ (steppedPreset ({}, "x", 1), -1);
}

namespace
{
struct EditorMenus : ::testing::Test
{
    // The presets folder is shared by all processors, so it is emptied before and after each test.
    // A leftover user preset would change the menus and the results of stepping.
    EditorMenus() { PelimorProcessor::presetsFolder().deleteRecursively(); }
    ~EditorMenus() override { PelimorProcessor::presetsFolder().deleteRecursively(); }

    // Declared before the processor, so it is in place while the processor is built and outlives
    // it.
    test::CleanSettings settings;
    PelimorProcessor processor;
};

// The visible children of a component other than the ones it had before.
int addedChildren (juce::Component& parent, const juce::Array<juce::Component*>& before)
{
    int count = 0;
    for (auto* child : parent.getChildren())
        if (child->isVisible() && ! before.contains (child))
            ++count;
    return count;
}
} // namespace

TEST_F (EditorMenus, KeepItemFlipsWithoutACheckpoint)
{
    PelimorEditor editor (processor);
    PelimorEditorProbe probe (editor);
    // The starting value is read, not assumed. Two flips bring it back, and neither may leave an
    // undo step.
    const bool before = processor.keepSound.load();
    probe.soundMenuChosen (102);
    EXPECT_EQ (processor.keepSound.load(), ! before);
    probe.soundMenuChosen (102);
    EXPECT_EQ (processor.keepSound.load(), before);
    EXPECT_TRUE (processor.undoStack.empty());
}

TEST_F (EditorMenus, TuneItemFlipsInTuneDirectly)
{
    PelimorEditor editor (processor);
    PelimorEditorProbe probe (editor);
    auto* intune = processor.apvts.getParameter ("intune");
    // Starting from a known 1 makes both directions of the flip visible.
    intune->setValueNotifyingHost (1.0f);
    probe.soundMenuChosen (101);
    EXPECT_EQ (intune->getValue(), 0.0f);
    probe.soundMenuChosen (101);
    EXPECT_EQ (intune->getValue(), 1.0f);
}

TEST_F (EditorMenus, BuiltInChoiceSetsTheSoundEvenWhenCurrent)
{
    PelimorEditor editor (processor);
    PelimorEditorProbe probe (editor);
    // Id 3 stands for index 2, which is "Bells".
    probe.soundMenuChosen (3);
    const auto bells = processor.getCurrentSample();
    ASSERT_NE (bells, nullptr);
    EXPECT_EQ (bells->factoryIndex, 2);
    EXPECT_EQ (bells->name, "Bells");

    const int generation = processor.loadGeneration.load();
    probe.soundMenuChosen (3);
    EXPECT_EQ (processor.getCurrentSample(), bells); // the cache gives the same object
    // The generation grows although the object is the same, which shows that the choice ran a load
    // and was not skipped as already current.
    EXPECT_GT (processor.loadGeneration.load(), generation);

    // Ids outside the menu change nothing.
    for (int id : { 0, 10, 99, 103, -4 })
        probe.soundMenuChosen (id);
    // The ids tried sit at the edges: 10 follows the nine sounds, while 99 and 103 lie on either
    // side of the fixed entries 100 to 102.
    EXPECT_EQ (processor.getCurrentSample(), bells);
}

TEST_F (EditorMenus, SoundArrowsStepTheBuiltInSounds)
{
    // Starts at the last sound, so the first step forward has to wrap to 0. The steps back then go
    // from 0 to 8 and on to 7.
    processor.loadFactorySound (8);
    PelimorEditor editor (processor);
    PelimorEditorProbe probe (editor);
    probe.nextSoundButton().onClick();
    EXPECT_EQ (processor.getCurrentSample()->name, "Choir");
    probe.update (0.0f);
    probe.prevSoundButton().onClick();
    EXPECT_EQ (processor.getCurrentSample()->name, "Breath");
    probe.update (0.0f);
    probe.prevSoundButton().onClick();
    EXPECT_EQ (processor.getCurrentSample()->name, "Dusk");
}

TEST_F (EditorMenus, UserSoundStepsThroughItsFolder)
{
    test::TemporaryFolder folder;
    ASSERT_TRUE (test::writeSineFile (folder.file ("a.wav"), 0.2));
    ASSERT_TRUE (test::writeSineFile (folder.file ("b.wav"), 0.2));
    PelimorEditor editor (processor);
    PelimorEditorProbe probe (editor);

    processor.loadFile (folder.file ("a.wav"));
    // A file loads in the background. Stepping before it has finished would start from whatever
    // sound was current until then.
    ASSERT_TRUE (test::waitForLoad (processor));
    probe.update (0.0f);

    probe.stepSound (1);
    // The pending mark is set as soon as the step is taken. It is checked again further down,
    // after the load has finished and update() has run.
    EXPECT_TRUE (probe.soundPending());
    ASSERT_TRUE (test::waitForLoad (processor));
    EXPECT_EQ (processor.getCurrentSample()->path, folder.file ("b.wav").getFullPathName());
    probe.update (0.0f);
    EXPECT_FALSE (probe.soundPending());
    EXPECT_TRUE (probe.statusText().startsWith ("b")) << probe.statusText();

    // Alone in its folder: a notice, and the sound stays.
    folder.file ("a.wav").deleteFile();
    // With "a.wav" deleted only the current file is left, so no load starts and nothing becomes
    // pending. This is reported as a plain notice, not as an error.
    probe.stepSound (-1);
    EXPECT_FALSE (probe.soundPending());
    EXPECT_EQ (probe.message(), "There are no other sounds in its folder.");
    EXPECT_FALSE (probe.messageIsError());
    EXPECT_EQ (processor.getCurrentSample()->path, folder.file ("b.wav").getFullPathName());
}

TEST_F (EditorMenus, UnreadableUserPresetShowsAnError)
{
    const auto folder = PelimorProcessor::presetsFolder();
    touch (folder.getChildFile ("Broken.pelimor"), "not a preset");
    PelimorEditor editor (processor);
    PelimorEditorProbe probe (editor);

    // Ids from 1000 index the list passed along with the choice, so 1000 is its first file.
    probe.presetMenuChosen (1000, { folder.getChildFile ("Broken.pelimor") });
    EXPECT_EQ (probe.message(), "This preset can't be read.");
    EXPECT_TRUE (probe.messageIsError());

    // An index past the list kept with the menu reads the empty file, which fails the same way.
    probe.showMessage ({}, false);
    // Id 1005 asks for index 5 in a list of one. The message was emptied just before, so the check
    // can't pass on the text left by the first attempt.
    probe.presetMenuChosen (1005, { folder.getChildFile ("Broken.pelimor") });
    EXPECT_EQ (probe.message(), "This preset can't be read.");
}

TEST_F (EditorMenus, PresetArrowsStepTheWholeList)
{
    PelimorEditor editor (processor);
    PelimorEditorProbe probe (editor);
    const auto& bank = factoryPresets();

    processor.loadFactoryPreset (0);
    ASSERT_EQ (processor.getPresetName(), bank[0].name);

    probe.nextPresetButton().onClick();
    EXPECT_EQ (processor.getPresetName(), bank[1].name);
    probe.prevPresetButton().onClick();
    // The first step back returns from 1 to 0, and this one wraps to the end of the bank.
    probe.prevPresetButton().onClick();
    EXPECT_EQ (processor.getPresetName(), bank.back().name);

    // With user files the list goes on after the factory bank.
    processor.loadFactoryPreset (0);
    const auto mine = PelimorProcessor::presetsFolder().getChildFile ("Mine.pelimor");
    ASSERT_TRUE (processor.savePresetFile (mine));
    EXPECT_EQ (processor.getPresetName(), "Mine");
    // Saving made "Mine" the current name, so the last factory preset is loaded again to start
    // just before it. From there the list runs to "Mine", wraps to the first factory preset, and
    // one step back returns to "Mine".
    processor.loadFactoryPreset ((int) bank.size() - 1);
    probe.nextPresetButton().onClick();
    EXPECT_EQ (processor.getPresetName(), "Mine");
    probe.nextPresetButton().onClick();
    EXPECT_EQ (processor.getPresetName(), bank[0].name);
    probe.prevPresetButton().onClick();
    EXPECT_EQ (processor.getPresetName(), "Mine");

    // A name found nowhere: next is the first factory preset, previous the last user file.
    processor.setPresetName ("Gone");
    probe.prevPresetButton().onClick();
    EXPECT_EQ (processor.getPresetName(), "Mine");
    processor.setPresetName ("Gone");
    probe.nextPresetButton().onClick();
    EXPECT_EQ (processor.getPresetName(), bank[0].name);
}

TEST_F (EditorMenus, MenusOpenInsideTheEditorInItsLookAndIgnoreADismissal)
{
    PelimorEditor editor (processor);
    PelimorEditorProbe probe (editor);
    editor.addToDesktop (0);
    editor.setVisible (true);

    const bool keep = processor.keepSound.load();
    const auto sound = processor.getCurrentSample();
    // This is a copy of the array, taken once the editor is showing. A reference would follow the
    // editor's children, the menu window would count as there before, and the wait below would
    // never see it.
    const auto children = editor.getChildren();

    for (int round = 0; round < 2; ++round)
    {
        if (round == 0)
            probe.soundChip().onClick();
        else
            probe.presetChip().onClick();
        // The menu window is a child of the editor, not a window of its own.
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return addedChildren (editor, children) == 1; }, 3000)) << round;
        // Exactly one child was added, as the wait has just shown, and a new child goes to the end
        // of the list.
        auto* window = editor.getChildComponent (editor.getNumChildComponents() - 1);
        EXPECT_FALSE (window->isOnDesktop());

        // The window draws with the editor's look: the dark background within its border of 6
        // (inside the framework's faint frame lines) and the headers in gold.
        EXPECT_EQ (&window->getLookAndFeel(), &editor.getLookAndFeel()) << round;
        EXPECT_NE (dynamic_cast<ui::Look*> (&window->getLookAndFeel()), nullptr) << round;
        const auto picture = window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f);
        ASSERT_GT (picture.getWidth(), 12);
        const juce::Rectangle<int> border (1, 1, picture.getWidth() - 2, 4);
        // The strip is rows 1 to 4, inside the border and clear of the outermost frame line. Every
        // pixel in it must be close to the background colour, so the count has to equal its full
        // area.
        EXPECT_EQ (test::countPixelsNear (picture, border, juce::Colour (0xFF141924), 8), border.getWidth() * 4) << round;
        EXPECT_GT (test::countPixelsNear (picture, picture.getBounds(), ui::gold, 40), 20) << round;

        EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
        // The dismissed window goes only once messages are handled, so the test waits until it is
        // gone before the next round looks for a new one.
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return addedChildren (editor, children) == 0; }, 3000));
        // Gives a late menu callback time to arrive, so that the checks after the loop would
        // notice a change made by it.
        test::runMessageLoop (50);
    }
    EXPECT_EQ (processor.keepSound.load(), keep);
    EXPECT_EQ (processor.getCurrentSample(), sound);
    EXPECT_TRUE (processor.undoStack.empty());
    editor.removeFromDesktop();
}

TEST_F (EditorMenus, ChoicesThatChangeTheStateTakeACheckpointFirst)
{
    PelimorEditor editor (processor);
    PelimorEditorProbe probe (editor);
    auto* spray = processor.apvts.getParameter ("spray");
    const auto broken = PelimorProcessor::presetsFolder().getChildFile ("Broken.pelimor");
    touch (broken, "not a preset");

    // The rows share one editor and run in order, so "the same built-in sound again" depends on
    // the row before it. An unreadable preset still expects a checkpoint, as it is taken before
    // the file is read. A cancelled dialog hands over an empty file and must leave the history
    // alone.
    const struct
    {
        const char* action;
        std::function<void()> run;
        bool checkpoint;
    } cases[] = {
        { "built-in sound", [&] { probe.soundMenuChosen (3); }, true },
        { "the same built-in sound again", [&] { probe.soundMenuChosen (3); }, true },
        { "tune item", [&] { probe.soundMenuChosen (101); }, true },
        { "keep item", [&] { probe.soundMenuChosen (102); }, false },
        { "factory preset", [&] { probe.presetMenuChosen (1, {}); }, true },
        { "unreadable user preset", [&] { probe.presetMenuChosen (1000, { broken }); }, true },
        { "next sound", [&] { probe.stepSound (1); }, true },
        { "previous preset", [&] { probe.stepPreset (-1); }, true },
        { "dropped preset", [&] { editor.filesDropped ({ broken.getFullPathName() }, 0, 0); }, true },
        { "cancelled open dialog", [&] { probe.openChosen ({}); }, false },
        { "cancelled save dialog", [&] { probe.saveChosen ({}); }, false },
    };
    for (const auto& c : cases)
    {
        // A redo step waits; a checkpoint clears it.
        processor.undoStack.clear();
        processor.redoStack.clear();
        processor.pushUndo();
        // The value has to move whatever the last action left behind: above 0.5 it goes to 0.2,
        // otherwise to 0.8. The snapshot just pushed then differs from the present state.
        spray->setValueNotifyingHost (spray->getValue() > 0.5f ? 0.2f : 0.8f);
        // Undoes that change, which moves a step over to the redo stack. If this failed, an empty
        // redo stack would look like a checkpoint, so the case stops here.
        ASSERT_TRUE (processor.stepHistory (processor.undoStack, processor.redoStack)) << c.action;
        ASSERT_FALSE (processor.redoStack.empty());

        c.run();
        EXPECT_EQ (processor.redoStack.empty(), c.checkpoint) << c.action;
    }
}
