/*
 * Builds the sound and preset menus, acts on the chosen item and steps to neighbouring sounds and
 * presets. The free functions do the work that needs no editor: menu contents, names, sorting and
 * wrap-around arithmetic. The members gather the facts, open a menu asynchronously and pass its
 * result id to soundMenuChosen or presetMenuChosen. The id alone carries the choice, so builders
 * and handlers must agree on the id ranges. pushUndo runs before a sound or preset is loaded here,
 * so that it comes while the old state is still in place.
 */
#include "editor/Menus.h"

#include "editor/PelimorEditor.h"
#include "editor/StatusTexts.h"
#include "plugin/PelimorProcessor.h"

namespace pelimor
{
juce::PopupMenu makeSoundMenu (const SoundMenuFacts& facts, const juce::StringArray& builtInNames)
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("your own");
    menu.addItem (menuItem::loadSound, "Load a sound...");

    if (facts.userSound)
    {
        // A root note below 0 means that no single note was found; the item then stays in the menu
        // but disabled.
        if (facts.hasSound && facts.rootNote >= 0.0f)
            menu.addItem (menuItem::tuneSound, "Tune it to the keyboard (it plays " + noteName (facts.rootNote) + ")",
                          true, facts.inTune);
        else
            menu.addItem (menuItem::tuneSound, "Tune it to the keyboard (no single note found)", false, false);
        menu.addItem (menuItem::keepSound, "Keep it when I change preset", true, facts.keepSound);
    }

    menu.addSectionHeader ("built in");
    // Ids start at 1 because a dismissed menu returns 0, and the list must stay below 100 entries
    // to keep clear of loadSound.
    for (int i = 0; i < builtInNames.size(); ++i)
        menu.addItem (i + 1, builtInNames[i], true, facts.hasSound && facts.builtInIndex == i);
    return menu;
}

juce::PopupMenu makePresetMenu (const std::vector<FactoryPreset>& presets, const juce::Array<juce::File>& userFiles,
                                const juce::String& presetName)
{
    juce::PopupMenu menu;
    juce::String category;
    for (size_t i = 0; i < presets.size(); ++i)
    {
        const juce::String thisCategory (presets[i].category);
        // A new column starts when the category differs from that of the preset before, so presets
        // of one category must stand together in the list or its heading appears twice.
        if (thisCategory != category)
        {
            if (i != 0)
                menu.addColumnBreak();
            menu.addSectionHeader (thisCategory.toLowerCase());
            category = thisCategory;
        }
        const juce::String name (presets[i].name);
        menu.addItem ((int) i + 1, name, true, name == presetName);
    }

    if (! userFiles.isEmpty())
    {
        menu.addColumnBreak();
        menu.addSectionHeader ("yours");
        for (int j = 0; j < userFiles.size(); ++j)
        {
            const auto name = presetDisplayName (userFiles[j].getFullPathName());
            menu.addItem (menuItem::firstUserPreset + j, name, true, name == presetName);
        }
    }

    menu.addSeparator();
    menu.addItem (menuItem::openPreset, "Open a preset file...");
    return menu;
}

juce::String presetDisplayName (const juce::String& path)
{
    // Both kinds of slash count. A dot before the last slash belongs to a folder: "/a/b.c/warm"
    // has start 7 and dot 4 and gives "warm", while "/p/v1.2 final.pelimor" loses just its last
    // extension and gives "v1.2 final".
    const int start = juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\')) + 1;
    const int dot = path.lastIndexOfChar ('.');
    return dot >= start ? path.substring (start, dot) : path.substring (start);
}

juce::Array<juce::File> presetFilesIn (const juce::File& folder)
{
    juce::Array<juce::File> files;
    if (! folder.isDirectory())
        return files;

    // Lists every file and filters by extension here, so that ".PELIMOR" is accepted whether or
    // not the platform's own matching heeds case.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*"))
        if (file.getFileName().endsWithIgnoreCase (presetExtension))
            files.add (file);

    struct ByPathIgnoringCase
    {
        static int compareElements (const juce::File& a, const juce::File& b)
        {
            return a.getFullPathName().compareIgnoreCase (b.getFullPathName());
        }
    } order;
    // The second argument keeps paths that compare equal in the order they were found.
    files.sort (order, true);
    return files;
}

int steppedBuiltInSound (int current, bool hasSound, int delta, int count)
{
    if (! hasSound || count <= 0)
        return 0;
    // With 10 sounds, one back from 0 gives 9, and one on from 9 wraps to 0. The second addition
    // of count is for a negative remainder: from 0 by -12 the inner part is -2, which becomes 8.
    return ((count + current + delta) % count + count) % count;
}

int steppedPreset (const juce::StringArray& names, const juce::String& current, int delta)
{
    const int n = names.size();
    if (n == 0)
        return -1;

    // Start points for a name that is not in the list: with 5 entries, next goes from -1 to 0 and
    // previous from 0 to 4.
    int pos = delta > 0 ? -1 : 0;
    for (int i = 0; i < n; ++i)
        if (names[i] == current)
            pos = i;
    return ((pos + n + delta) % n + n) % n;
}

// The menus open beside their chip, inside the editor and at its scale; a dismissal does nothing.
// A menu window takes its look from the menu when it is built, not from its parent, so each menu
// carries the editor's.
void PelimorEditor::showSounds()
{
    SoundMenuFacts facts;
    facts.userSound = processor.isUserSound();
    facts.hasSound = lastSound != nullptr;
    facts.rootNote = lastSound != nullptr ? lastSound->rootNote : -1.0f;
    facts.builtInIndex = lastSound != nullptr ? lastSound->factoryIndex : -1;
    facts.inTune = processor.apvts.getParameter ("intune")->getValue() > 0.5f;
    facts.keepSound = processor.keepSound.load();

    auto menu = makeSoundMenu (facts, FactorySounds::names());
    menu.setLookAndFeel (&look);
    const auto options = juce::PopupMenu::Options().withTargetComponent (&soundChip).withParentComponent (this);
    // The menu stays open after this call returns and the editor may be deleted meanwhile, so the
    // callback holds a SafePointer, which then turns null.
    menu.showMenuAsync (options, [safe = juce::Component::SafePointer<PelimorEditor> (this)] (int result) {
        if (safe != nullptr && result > 0)
            safe->soundMenuChosen (result);
    });
}

void PelimorEditor::soundMenuChosen (int id)
{
    if (id == menuItem::loadSound)
    {
        openFile();
        return;
    }
    if (id == menuItem::keepSound)
    {
        processor.keepSound = ! processor.keepSound.load();
        return;
    }

    const int count = FactorySounds::names().size();
    // Ids that stand for no item are turned away before pushUndo, so they leave no undo step.
    if (id != menuItem::tuneSound && (id < 1 || id > count))
        return;

    processor.pushUndo();
    if (id == menuItem::tuneSound)
    {
        auto& intune = *processor.apvts.getParameter ("intune");
        intune.setValueNotifyingHost (intune.getValue() > 0.5f ? 0.0f : 1.0f);
    }
    else
    {
        processor.loadFactorySound (id - 1);
    }
}

void PelimorEditor::showPresets()
{
    const auto files = userPresetFiles();
    auto menu = makePresetMenu (factoryPresets(), files, processor.getPresetName());
    menu.setLookAndFeel (&look);
    const auto options = juce::PopupMenu::Options().withTargetComponent (&presetChip).withParentComponent (this);
    // The file list is captured by value: the id is an index into the list as shown, even if the
    // folder changes while the menu is open.
    menu.showMenuAsync (options, [safe = juce::Component::SafePointer<PelimorEditor> (this), files] (int result) {
        if (safe != nullptr && result > 0)
            safe->presetMenuChosen (result, files);
    });
}

void PelimorEditor::presetMenuChosen (int id, const juce::Array<juce::File>& files)
{
    if (id == menuItem::openPreset)
    {
        openFile();
        return;
    }
    if (id <= 0)
        return;

    processor.pushUndo();
    if (id < menuItem::firstUserPreset)
    {
        if (id <= (int) factoryPresets().size())
            processor.loadFactoryPreset (id - 1);
        return;
    }

    // An index outside the list gives the empty file, which cannot be read.
    if (! processor.loadPresetFile (files[id - menuItem::firstUserPreset]))
        showMessage ("This preset can't be read.", true);
}

juce::Array<juce::File> PelimorEditor::userPresetFiles() const
{
    return presetFilesIn (PelimorProcessor::presetsFolder());
}

void PelimorEditor::stepSound (int delta)
{
    processor.pushUndo();

    if (! processor.isUserSound() && ! processor.loading.load())
    {
        const int index = steppedBuiltInSound (lastSound != nullptr ? lastSound->factoryIndex : -1,
                                               lastSound != nullptr, delta, FactorySounds::names().size());
        processor.loadFactorySound (index);
        return;
    }

    // Set before stepFile, so that update announces the new sound when it arrives. It is taken
    // back when there is no other file, or a later, unrelated sound would be announced.
    soundPending = true;
    if (! processor.stepFile (delta))
    {
        soundPending = false;
        showMessage ("There are no other sounds in its folder.", false);
    }
}

void PelimorEditor::stepPreset (int delta)
{
    const auto& presets = factoryPresets();
    const auto files = userPresetFiles();

    juce::StringArray names;
    for (const auto& preset : presets)
        names.add (preset.name);
    for (const auto& file : files)
        names.add (presetDisplayName (file.getFullPathName()));

    // Factory presets come first and the user's files after them, as in the menu: with 40 presets,
    // entry 42 means files[2].
    const int k = steppedPreset (names, processor.getPresetName(), delta);
    processor.pushUndo();
    if (k < 0)
        return;

    if (k < (int) presets.size())
    {
        processor.loadFactoryPreset (k);
        return;
    }
    if (! processor.loadPresetFile (files[k - (int) presets.size()]))
        showMessage ("This preset can't be read.", true);
}
} // namespace pelimor
