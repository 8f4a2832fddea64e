/*
 * Opens, drops and saves files for the editor. The file chooser and a drop both end in
 * loadFileOrPreset, which records an undo step and then picks the preset reader or the sound
 * loader by extension. Saving goes from a proposed name through the dialog to saveChosen, which
 * settles the extension, asks before replacing a file the dialog did not ask about, and ends in
 * writePreset. The dialogs are asynchronous, so their callbacks hold a SafePointer and do nothing
 * once the editor is gone.
 */
#include "editor/Files.h"

#include "editor/Menus.h"
#include "editor/PelimorEditor.h"
#include "plugin/PelimorProcessor.h"

namespace pelimor
{
juce::String openWildcard (const juce::AudioFormatManager& formats)
{
    return formats.getWildcardForAllFormats() + ";*" + presetExtension;
}

juce::String proposedPresetName (const juce::String& presetName, const std::vector<FactoryPreset>& presets)
{
    // A factory preset's name gets " 2" added, so the proposal differs from the built-in one. Any
    // other name is kept, so saving a user's own preset again proposes the same file.
    for (const auto& preset : presets)
        if (presetName == preset.name)
            return presetName + " 2";
    return presetName;
}

juce::File proposedPresetFile (const juce::File& folder, const juce::String& proposal)
{
    // Characters a file name can't hold are dropped, so "A/B" becomes "AB" before the extension is
    // added.
    return folder.getChildFile (juce::File::createLegalFileName (proposal) + presetExtension);
}

bool isPresetFile (const juce::File& file)
{
    // JUCE returns the extension with its dot, so presetExtension has to begin with one.
    return file.getFileExtension().equalsIgnoreCase (presetExtension);
}

// Gives the file to write for a name typed in the dialog. A preset extension is kept and that of a
// known audio format is replaced, so "Pad.wav" becomes "Pad" with the preset extension. Anything
// else is treated as part of the name: in "Pad v1.2" the ".2" is no audio format, so the extension
// is added after it and the name stays whole.
juce::File presetFileFor (const juce::File& chosen, const juce::AudioFormatManager& formats)
{
    if (isPresetFile (chosen))
        return chosen;
    const auto extension = chosen.getFileExtension();
    if (extension.isNotEmpty() && formats.findFormatForFileExtension (extension) != nullptr)
        return chosen.withFileExtension (presetExtension);
    return chosen.getSiblingFile (chosen.getFileName() + presetExtension);
}

bool needsReplaceQuestion (const juce::File& chosen, const juce::File& target)
{
    // When the name was not changed, the dialog has already warned about it, and a second question
    // would repeat that.
    return target != chosen && target.existsAsFile();
}

juce::File firstLoadable (const juce::StringArray& paths, const std::function<bool (const juce::File&)>& canLoad)
{
    for (const auto& path : paths)
    {
        // juce::File expects an absolute path, and a drag can carry other text, so such entries
        // are skipped.
        if (! juce::File::isAbsolutePath (path))
            continue;
        const juce::File file (path);
        if (canLoad (file))
            return file;
    }
    // An empty File means that nothing could be loaded; callers compare with juce::File().
    return {};
}

void PelimorEditor::openFile()
{
    // Kept in a member because the chooser must live until its callback has run, long after this
    // function returns.
    fileChooser = std::make_unique<juce::FileChooser> ("Open a sound or a preset", juce::File(),
                                                       openWildcard (processor.formatManager));
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safe = juce::Component::SafePointer<PelimorEditor> (this)] (const juce::FileChooser& c) {
                                  if (safe != nullptr)
                                      safe->openChosen (c.getResult());
                              });
}

void PelimorEditor::openChosen (const juce::File& file)
{
    if (file != juce::File())
        loadFileOrPreset (file);
}

void PelimorEditor::savePreset()
{
    const auto folder = PelimorProcessor::presetsFolder();
    // Made before the dialog opens, so the dialog can start in it.
    folder.createDirectory();

    const auto start = proposedPresetFile (folder, proposedPresetName (processor.getPresetName(), factoryPresets()));
    fileChooser = std::make_unique<juce::FileChooser> ("Save the preset", start, juce::String ("*") + presetExtension);
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting,
                              [safe = juce::Component::SafePointer<PelimorEditor> (this)] (const juce::FileChooser& c) {
                                  if (safe != nullptr)
                                      safe->saveChosen (c.getResult());
                              });
}

void PelimorEditor::saveChosen (const juce::File& chosen)
{
    // A cancelled dialog gives an empty File.
    if (chosen == juce::File())
        return;

    const auto target = presetFileFor (chosen, processor.formatManager);
    if (! needsReplaceQuestion (chosen, target))
    {
        writePreset (target);
        return;
    }

    // The dialog warned about the name as typed; the extension made it another, existing file.
    delete replaceQuestion.getComponent();
    auto* box = new juce::AlertWindow ("Replace the preset?",
                                       "\"" + target.getFileName() + "\" is already there. Replace it with this one?",
                                       juce::MessageBoxIconType::QuestionIcon, this);
    box->addButton ("Replace", 1, juce::KeyPress (juce::KeyPress::returnKey));
    box->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    replaceQuestion = box;
    // The last argument makes the box delete itself when dismissed. `target` is captured by value
    // because this function has returned by the time the answer comes; Cancel and Escape give 0
    // and write nothing.
    box->enterModalState (true,
                          juce::ModalCallbackFunction::create (
                              [safe = juce::Component::SafePointer<PelimorEditor> (this), target] (int result) {
                                  if (safe != nullptr && result == 1)
                                      safe->writePreset (target);
                              }),
                          true);
}

void PelimorEditor::writePreset (const juce::File& target)
{
    if (processor.savePresetFile (target))
        showMessage ("Saved " + presetDisplayName (target.getFullPathName()) + ".", false);
    else
        showMessage ("Couldn't write " + target.getFullPathName(), false);
}

void PelimorEditor::loadFileOrPreset (const juce::File& file)
{
    // The checkpoint has to come before either load, or undo would have no state from before the
    // change to return to.
    processor.pushUndo();
    if (isPresetFile (file))
    {
        if (! processor.loadPresetFile (file))
            showMessage ("This preset can't be read.", true);
        return;
    }
    // Set before the load starts, so a quick load can't finish ahead of the flag.
    soundPending = true;
    processor.loadFile (file);
}

void PelimorEditor::showDropHighlight (bool on)
{
    galaxy.setDropHighlight (on);
}

bool PelimorEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    // Uses the same test as filesDropped, so the editor takes an interest only in a drag it would
    // load something from.
    return firstLoadable (files, [this] (const juce::File& f) { return processor.canLoadFile (f); }) != juce::File();
}

void PelimorEditor::fileDragEnter (const juce::StringArray&, int, int)
{
    showDropHighlight (true);
}

void PelimorEditor::fileDragExit (const juce::StringArray&)
{
    showDropHighlight (false);
}

void PelimorEditor::filesDropped (const juce::StringArray& files, int, int)
{
    // The drop ends the drag, so the highlight goes first, whether or not a file qualifies. Of
    // several files only the first loadable one is used.
    showDropHighlight (false);
    const auto file = firstLoadable (files, [this] (const juce::File& f) { return processor.canLoadFile (f); });
    if (file != juce::File())
        loadFileOrPreset (file);
}
} // namespace pelimor
