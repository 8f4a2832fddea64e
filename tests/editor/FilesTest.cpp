/*
 * Pins down how the editor opens, saves and takes dropped files. The FileRules tests call free
 * functions with tables of names and paths, so extension, naming and overwrite rules are checked
 * without an editor. The EditorFiles tests build a real processor and editor, then enter through
 * the drag callbacks or through the probe's openChosen and saveChosen. Sounds load in the
 * background, so those tests wait for the load and then run an update before reading the message.
 * Presets open and save within the call itself, unless a replace question stands in between, and
 * its answer needs the message loop.
 */
#include "EditorProbe.h"
#include "EditorTestSupport.h"
#include "editor/Files.h"
#include "editor/Menus.h"
#include "support/AudioFixtures.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <memory>

using namespace pelimor;

namespace
{
// Turns files into full path strings, the form in which the drag callbacks and firstLoadable
// receive them.
juce::StringArray pathsOf (std::initializer_list<juce::File> files)
{
    juce::StringArray paths;
    for (const auto& f : files)
        paths.add (f.getFullPathName());
    return paths;
}
} // namespace

TEST (FileRules, OpenWildcardTakesEveryFormatAndPresets)
{
    PelimorProcessor processor;
    const auto wildcard = openWildcard (processor.formatManager);
    for (const char* pattern : { "*.wav", "*.aiff", "*.flac", "*.ogg", "*.mp3" })
        EXPECT_TRUE (wildcard.contains (pattern)) << pattern << " in " << wildcard;
    // The preset pattern comes last, after a semicolon. Together with the next check this fixes
    // the order: the format manager's own list first, then presets.
    EXPECT_TRUE (wildcard.endsWith (";*.pelimor")) << wildcard;
    EXPECT_TRUE (wildcard.startsWith (processor.formatManager.getWildcardForAllFormats()));
}

TEST (FileRules, SavingAFactoryPresetProposesACopy)
{
    // Taking both ends of the list catches a search that misses the first or the last factory
    // preset.
    const juce::String first (factoryPresets().front().name), last (factoryPresets().back().name);
    // The match is exact. "first light" and a name with a trailing space are not factory names and
    // stay as they are, and "First Light 2" gains no second number because it is already not a
    // factory name.
    const struct { juce::String current; juce::String proposal; } cases[] = {
        { "First Light", "First Light 2" },
        { "First Light 2", "First Light 2" },
        { "first light", "first light" },
        { last, last + " 2" },
        { "Pulsar", "Pulsar 2" },
        { first + " ", first + " " },
        { "My own", "My own" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (proposedPresetName (c.current, factoryPresets()), c.proposal) << c.current;
}

TEST (FileRules, ProposedFileIsALegalNameInThePresetsFolder)
{
    const juce::File folder ("/tmp/Pelimor Presets");
    // Illegal characters are dropped, not replaced: "What? Now: yes" loses the question mark and
    // the colon, and "a/b\c" becomes "abc".
    const struct { const char* proposal; const char* file; } cases[] = {
        { "First Light 2", "First Light 2.pelimor" },
        { "What? Now: yes", "What Now yes.pelimor" },
        { "a/b\\c", "abc.pelimor" },
    };
    for (const auto& c : cases)
    {
        const auto file = proposedPresetFile (folder, c.proposal);
        // A slash left in the proposal would make "a" a subfolder, and the parent would no longer
        // be the presets folder.
        EXPECT_EQ (file.getParentDirectory(), folder);
        EXPECT_EQ (file.getFileName(), c.file) << c.proposal;
    }
}

TEST (FileRules, ChosenNameGetsThePresetExtension)
{
    // Only the preset's and the audio formats' extensions count as extensions; any other dot is
    // part of the name.
    PelimorProcessor processor;
    // Known extensions are recognised in any case, yet a preset extension is kept as typed, so
    // Night.PELIMOR stays in capitals. In "/p/v1.2" the ending ".2" is no known format, so the new
    // extension is added after it. The dot in the folder name "/p.d" plays no part.
    const struct { const char* chosen; const char* written; } cases[] = {
        { "/p/Night", "/p/Night.pelimor" },
        { "/p/Night.wav", "/p/Night.pelimor" },
        { "/p/Night.AIF", "/p/Night.pelimor" },
        { "/p/Night.flac", "/p/Night.pelimor" },
        { "/p/Night.pelimor", "/p/Night.pelimor" },
        { "/p/Night.PELIMOR", "/p/Night.PELIMOR" },
        { "/p/v1.2 final", "/p/v1.2 final.pelimor" },
        { "/p/v1.2", "/p/v1.2.pelimor" },
        { "/p/Mix v.final", "/p/Mix v.final.pelimor" },
        { "/p/notes.txt", "/p/notes.txt.pelimor" },
        { "/p.d/Night", "/p.d/Night.pelimor" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (presetFileFor (juce::File (c.chosen), processor.formatManager).getFullPathName(), c.written)
            << c.chosen;

    for (const char* name : { "a.pelimor", "a.PeLiMoR", "b.PELIMOR" })
        EXPECT_TRUE (isPresetFile (juce::File ("/p").getChildFile (name))) << name;
    // Just the last extension decides, so "a.pelimor.bak" is not a preset, and neither is
    // "pelimor", which has no dot at all.
    for (const char* name : { "a.wav", "pelimor", "a.pelimor.bak", "a" })
        EXPECT_FALSE (isPresetFile (juce::File ("/p").getChildFile (name))) << name;
}

TEST (FileRules, ReplacingUnwarnedFilesNeedsAQuestion)
{
    PelimorProcessor processor;
    test::TemporaryFolder folder;
    folder.file ("Night.pelimor").replaceWithText ("x");
    folder.file ("v1.2 final.pelimor").replaceWithText ("x");
    // This directory has a preset's name, so the path exists without being a file that could be
    // overwritten.
    folder.file ("Sub.pelimor").createDirectory();
    const struct { const char* chosen; bool ask; } cases[] = {
        { "Night", true },          // typed without the extension
        { "Night.wav", true },      // typed with another one
        { "v1.2 final", true },     // a dot within the name
        { "v1", false },            // nothing there
        { "Night.pelimor", false }, // the dialog warned about this one itself
        { "Dawn", false },          // nothing there
        { "Sub", false },           // a folder is not replaced; the write fails instead
    };
    for (const auto& c : cases)
    {
        const auto chosen = folder.file (c.chosen);
        // The question is needed when the path to be written differs from the chosen one and is
        // already a file. "Night" becomes Night.pelimor, which exists, so it asks; "Dawn" becomes
        // Dawn.pelimor, which does not.
        EXPECT_EQ (needsReplaceQuestion (chosen, presetFileFor (chosen, processor.formatManager)), c.ask) << c.chosen;
    }
}

TEST (FileRules, FirstLoadableDropWins)
{
    PelimorProcessor processor;
    // The processor's own test is handed in as a callable, so firstLoadable itself only has to
    // walk the list in order.
    const auto canLoad = [&processor] (const juce::File& f) { return processor.canLoadFile (f); };
    const juce::File d ("/drops");
    // The order of the drop decides, not the kind of file: x.PELIMOR wins because it stands before
    // a.wav. A relative path is passed over even with a loadable extension. With nothing suitable
    // the result is an empty juce::File, whose full path is the empty string.
    const struct { juce::StringArray paths; juce::String chosen; } cases[] = {
        { pathsOf ({ d.getChildFile ("notes.txt"), d.getChildFile ("a.wav"), d.getChildFile ("b.flac") }), "/drops/a.wav" },
        { pathsOf ({ d.getChildFile ("x.PELIMOR"), d.getChildFile ("a.wav") }), "/drops/x.PELIMOR" },
        { pathsOf ({ d.getChildFile ("noext"), d.getChildFile ("img.png"), d.getChildFile ("s.ogg") }), "/drops/s.ogg" },
        { pathsOf ({ d.getChildFile ("notes.txt"), d.getChildFile ("img.png") }), "" },
        { { "relative.wav", "" }, "" },
        { {}, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (firstLoadable (c.paths, canLoad).getFullPathName(), c.chosen) << c.paths.joinIntoString (",");
}

namespace
{
// Gives each test clean settings, a temporary folder and a fresh processor. The settings member is
// declared first, so it is in place before the processor is built and is destroyed after it.
struct EditorFiles : ::testing::Test
{
    // The presets folder is shared by all processors, so it is removed before and after each test
    // to keep one test's presets out of the next. The members already exist when this body runs.
    EditorFiles() { PelimorProcessor::presetsFolder().deleteRecursively(); }
    ~EditorFiles() override { PelimorProcessor::presetsFolder().deleteRecursively(); }

    test::CleanSettings settings;
    test::TemporaryFolder folder;
    PelimorProcessor processor;
};
} // namespace

TEST_F (EditorFiles, DragsOnlyInterestTheEditorWithSomethingLoadable)
{
    PelimorEditor editor (processor);
    // One loadable file is enough to make the whole drag interesting. None of these files is
    // created, so the answer comes from the names.
    EXPECT_TRUE (editor.isInterestedInFileDrag (pathsOf ({ folder.file ("a.txt"), folder.file ("b.aif") })));
    EXPECT_TRUE (editor.isInterestedInFileDrag (pathsOf ({ folder.file ("p.Pelimor") })));
    EXPECT_FALSE (editor.isInterestedInFileDrag (pathsOf ({ folder.file ("a.txt"), folder.file ("b.doc") })));
    EXPECT_FALSE (editor.isInterestedInFileDrag ({}));
}

TEST_F (EditorFiles, DroppedSoundLoadsOnThePoolAndIsAnnounced)
{
    ASSERT_TRUE (test::writeSineFile (folder.file ("b.wav"), 0.3));
    ASSERT_TRUE (test::writeSineFile (folder.file ("c.wav"), 0.3));
    PelimorEditor editor (processor);
    PelimorEditorProbe probe (editor);

    editor.fileDragEnter ({}, 10, 10);
    // The text file is skipped and b.wav wins over c.wav by coming first. The drop position plays
    // no part in the choice; 900 even lies below the 760 pixel high content.
    editor.filesDropped (pathsOf ({ folder.file ("notes.txt"), folder.file ("b.wav"), folder.file ("c.wav") }), 5, 900);
    // The request is marked at the drop itself, before the sound has arrived. That mark later
    // tells the update to announce the sound as the user's own.
    EXPECT_TRUE (probe.soundPending());
    ASSERT_TRUE (test::waitForLoad (processor));
    ASSERT_NE (processor.getCurrentSample(), nullptr);
    EXPECT_EQ (processor.getCurrentSample()->path, folder.file ("b.wav").getFullPathName());

    // The editor notices the new sound during an update. Without this call the request would stay
    // pending and no message would appear, although the load is over.
    probe.update (0.0f);
    EXPECT_FALSE (probe.soundPending());
    EXPECT_FALSE (probe.messageIsError());
    EXPECT_TRUE (probe.message().startsWith ("b")) << probe.message();
}

TEST_F (EditorFiles, UnreadableSoundReportsTheProcessorsError)
{
    folder.file ("broken.wav").replaceWithText ("not audio at all");
    PelimorEditor editor (processor);
    PelimorEditorProbe probe (editor);
    probe.openChosen (folder.file ("broken.wav"));
    // A failed load also counts as finished, so this wait succeeds and the error is read
    // afterwards.
    ASSERT_TRUE (test::waitForLoad (processor));
    // The update fetches the processor's error and shows it, so the message can't be checked
    // before this.
    probe.update (0.0f);
    EXPECT_TRUE (probe.messageIsError());
    EXPECT_EQ (probe.message(), "Can't read broken.wav");
}

TEST_F (EditorFiles, UnreadablePresetIsAnError)
{
    folder.file ("bad.PELIMOR").replaceWithText ("garbage");
    PelimorEditor editor (processor);
    PelimorEditorProbe probe (editor);
    // Kept for comparison at the end: a failed preset must leave the current sound untouched.
    const auto sound = processor.getCurrentSample();
    editor.filesDropped (pathsOf ({ folder.file ("bad.PELIMOR"), folder.file ("x.wav") }), 0, 0);
    // No wait or update is needed here, because a preset is read within the drop.
    EXPECT_EQ (probe.message(), "This preset can't be read.");
    EXPECT_TRUE (probe.messageIsError());
    // The first loadable name is final. When bad.PELIMOR fails, x.wav is not tried in its place,
    // so no load starts.
    EXPECT_FALSE (probe.soundPending());
    EXPECT_FALSE (processor.loading.load());
    EXPECT_EQ (processor.getCurrentSample(), sound);
}

TEST_F (EditorFiles, CancelledDialogsDoNothing)
{
    PelimorEditor editor (processor);
    PelimorEditorProbe probe (editor);
    // An empty file is what a cancelled dialog hands over, and both routes must accept it.
    probe.openChosen ({});
    probe.saveChosen ({});
    EXPECT_TRUE (processor.undoStack.empty());
    // A message life of zero means that no message is being shown, not even an empty announcement.
    EXPECT_EQ (probe.messageLife(), 0);
    EXPECT_FALSE (processor.loading.load());
    EXPECT_EQ (probe.replaceQuestion(), nullptr);
}

TEST_F (EditorFiles, SavedPresetIsNamedAfterItsFile)
{
    PelimorEditor editor (processor);
    PelimorEditorProbe probe (editor);
    // The order of the rows matters: the last one saves over the file the third has just written.
    // It raises no question because the full name was typed, extension included.
    const struct { const char* typed; const char* written; const char* shown; } cases[] = {
        { "Dawn", "Dawn.pelimor", "Saved Dawn." },
        { "Dusk.wav", "Dusk.pelimor", "Saved Dusk." },
        { "v1.2 final", "v1.2 final.pelimor", "Saved v1.2 final." },
        { "v1.2 final.pelimor", "v1.2 final.pelimor", "Saved v1.2 final." },
    };
    for (const auto& c : cases)
    {
        probe.saveChosen (folder.file (c.typed));
        EXPECT_EQ (probe.replaceQuestion(), nullptr) << c.typed;
        EXPECT_TRUE (folder.file (c.written).existsAsFile()) << c.typed;
        EXPECT_EQ (probe.message(), c.shown);
        EXPECT_FALSE (probe.messageIsError());
        // The processor takes its preset name from the file written, not from what was typed, so
        // "Dusk.wav" gives Dusk.
        EXPECT_EQ (processor.getPresetName(), presetDisplayName (folder.file (c.written).getFullPathName()));
    }
    EXPECT_EQ (processor.getPresetName(), "v1.2 final");
    // Cutting "v1.2 final" at its dot would have produced this file.
    EXPECT_FALSE (folder.file ("v1.pelimor").exists());
    // Saving changes no parameters, so there is nothing to undo.
    EXPECT_TRUE (processor.undoStack.empty());
}

TEST_F (EditorFiles, FailedWriteNamesThePathInGold)
{
    // A plain file where a folder is needed makes the write fail without relying on access rights.
    folder.file ("plain").replaceWithText ("a file, not a folder");
    PelimorEditor editor (processor);
    PelimorEditorProbe probe (editor);
    const auto target = folder.file ("plain").getChildFile ("Night.pelimor");
    probe.saveChosen (target);
    EXPECT_EQ (probe.message(), "Couldn't write " + target.getFullPathName());
    // A failed write is not flagged as an error, so the status line draws it in gold and not in
    // pink.
    EXPECT_FALSE (probe.messageIsError());
    EXPECT_FALSE (target.exists());
}

TEST_F (EditorFiles, AddedExtensionNeverReplacesAPresetUnasked)
{
    const auto existing = folder.file ("Night.pelimor");
    existing.replaceWithText ("an older preset");
    PelimorEditor editor (processor);
    PelimorEditorProbe probe (editor);

    // Both names lead to Night.pelimor without the user having typed it: one has no extension, the
    // other has one that gets swapped.
    for (const char* typed : { "Night", "Night.aif" })
    {
        // Cancel keeps the old file.
        probe.saveChosen (folder.file (typed));
        ASSERT_NE (probe.replaceQuestion(), nullptr) << typed;
        EXPECT_TRUE (probe.replaceQuestion()->isCurrentlyModal());
        // While the question is open nothing may have been written yet.
        EXPECT_EQ (existing.loadFileAsString(), "an older preset");
        // Zero is the answer for cancel. The modal result is delivered through the message loop,
        // so the loop has to run before the question goes away.
        probe.replaceQuestion()->exitModalState (0);
        test::runMessageLoopUntil ([&] { return probe.replaceQuestion() == nullptr; }, 2000);
        EXPECT_EQ (probe.replaceQuestion(), nullptr);
        EXPECT_EQ (existing.loadFileAsString(), "an older preset");
        EXPECT_EQ (probe.messageLife(), 0);
    }

    // Replace writes it.
    probe.saveChosen (folder.file ("Night"));
    ASSERT_NE (probe.replaceQuestion(), nullptr);
    probe.replaceQuestion()->exitModalState (1);
    // This waits for the message and not for the question to close, because the message shows that
    // the save has been carried out.
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return probe.messageLife() > 0; }, 2000));
    EXPECT_EQ (probe.message(), "Saved Night.");
    EXPECT_NE (existing.loadFileAsString(), "an older preset");
    // Loading it back shows that the old text was replaced by a complete preset.
    EXPECT_TRUE (processor.loadPresetFile (existing));
}

TEST_F (EditorFiles, ClosingTheEditorWithAQuestionOpenWritesNothing)
{
    const auto existing = folder.file ("Night.pelimor");
    existing.replaceWithText ("an older preset");
    {
        // The inner scope destroys the probe and then the editor while the question is still open.
        PelimorEditor editor (processor);
        PelimorEditorProbe probe (editor);
        probe.saveChosen (folder.file ("Night"));
        ASSERT_NE (probe.replaceQuestion(), nullptr);
    }
    // Gives a late callback from the question the chance to run. It must neither touch the
    // destroyed editor nor write the file.
    test::runMessageLoop (100);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_EQ (existing.loadFileAsString(), "an older preset");
}

TEST_F (EditorFiles, DroppedPresetOpensAtOnce)
{
    auto* spray = processor.apvts.getParameter ("spray");
    spray->setValueNotifyingHost (0.25f);
    const auto preset = folder.file ("Quarter.pelimor");
    // The preset holds a spray of 0.25. The value and the name are then changed, so the checks
    // after the drop can pass only if the preset really restored both.
    ASSERT_TRUE (processor.savePresetFile (preset));
    spray->setValueNotifyingHost (0.75f);
    processor.setPresetName ("Other");

    PelimorEditor editor (processor);
    PelimorEditorProbe probe (editor);
    editor.filesDropped (pathsOf ({ folder.file ("x.txt"), preset, folder.file ("y.wav") }), 0, 0);
    EXPECT_NEAR (spray->getValue(), 0.25f, 1.0e-4f);
    EXPECT_EQ (processor.getPresetName(), "Quarter");
    EXPECT_FALSE (processor.loading.load());
    // Opening the preset is one undo step, however many parameters it sets.
    EXPECT_EQ (processor.undoStack.size(), 1u);
}

TEST_F (EditorFiles, DraggingLoadableFilesHighlightsTheGalaxy)
{
    PelimorEditor editor (processor);
    PelimorEditorProbe probe (editor);
    auto& galaxy = probe.galaxy();
    // One update settles the picture before the reference is drawn. No update follows, so the
    // animation stands still and differences between the images come from the highlight alone.
    probe.update (0.1f);
    const auto plain = test::renderComponent (galaxy);

    const auto files = pathsOf ({ folder.file ("a.wav") });
    ASSERT_TRUE (editor.isInterestedInFileDrag (files));
    editor.fileDragEnter (files, 300, 200);
    const auto lit = test::renderComponent (galaxy);
    const auto difference = test::compareImages (plain, lit, 24);
    EXPECT_GT (difference.shareOver, 0.005) << "no highlight while dragging";

    editor.fileDragExit (files);
    // The limit is a tenth of the one above, so the highlight has to be gone and not merely
    // fainter.
    EXPECT_LT (test::compareImages (plain, test::renderComponent (galaxy), 24).shareOver, 0.0005);

    // A drop ends the highlight as well.
    editor.fileDragEnter (files, 300, 200);
    // Ending the highlight must not depend on a load: this drop holds nothing that can be opened.
    editor.filesDropped (pathsOf ({ folder.file ("nothing.txt") }), 300, 200);
    EXPECT_LT (test::compareImages (plain, test::renderComponent (galaxy), 24).shareOver, 0.0005);
}
