/*
 * Times the offline rendering of each factory preset and reports seconds of audio per second of
 * computing, so a result above 1 is faster than playback. Each preset gets a new processor, so no
 * voices or tails carry over from the one before, and one untimed block runs before the clock
 * starts.
 */
#include "Bench.h"

#include "plugin/PelimorProcessor.h"

namespace
{
// Real-time factor of rendering each factory preset: three notes held over ten seconds at
// 48 kHz in blocks of 512, on one thread.
void presetRealTimeFactors (pelimor::bench::Table& table)
{
    using namespace pelimor;
    const auto keepSounds = FactorySounds::shared();
    const double rate = 48000.0;
    const int block = 512;
    const int seconds = 10;

    for (int index = 0; index < (int) factoryPresets().size(); ++index)
    {
        PelimorProcessor processor;
        processor.setPlayConfigDetails (0, 2, rate, block);
        processor.prepareToPlay (rate, block);
        processor.loadFactoryPreset (index);

        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        midi.ensureSize (256);
        processor.processBlock (buffer, midi); // takes the preset's sound

        // 48000 * 10 / 512 is 937.5 and the cast drops the half, so 937 whole blocks are rendered.
        const int blocks = (int) (rate * seconds / block);
        const double elapsed = pelimor::bench::secondsOf ([&] {
            for (int b = 0; b < blocks; ++b)
            {
                // Without the clear the three note-ons would go out again with every block. No
                // note-off follows, so the notes are held to the end.
                midi.clear();
                if (b == 0)
                    for (int note : { 60, 64, 67 })
                        midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
                processor.processBlock (buffer, midi);
            }
        });
        table.add ("presets", juce::String (factoryPresets()[(size_t) index].name).toStdString() + " (3 notes)",
                   seconds / elapsed, "x real time");
    }
}

pelimor::bench::Registrar presets ("presets", presetRealTimeFactors);
} // namespace
