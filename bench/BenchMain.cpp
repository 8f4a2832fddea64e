#include "Bench.h"

#include "engine/kernels/KernelPath.h"

#include <juce_events/juce_events.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>

namespace pelimor::bench
{
namespace
{
std::map<std::string, BenchFunction>& registry()
{
    static std::map<std::string, BenchFunction> functions;
    return functions;
}
} // namespace

void Table::add (const std::string& section, const std::string& name, double value, const std::string& unit)
{
    entries.push_back ({ section, name, value, unit });
    std::printf ("%-14s %-58s %14.3f %s\n", section.c_str(), name.c_str(), value, unit.c_str());
    std::fflush (stdout);
}

Registrar::Registrar (const char* name, BenchFunction function)
{
    registry()[name] = std::move (function);
}

double peakMemoryMb()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_maxrss / 1024.0;
}

double residentMemoryMb()
{
    std::ifstream statm ("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return (double) resident * 4096.0 / (1024.0 * 1024.0);
}
} // namespace pelimor::bench

// pelimor_bench [filter]: runs every benchmark whose name contains the filter, with the kernels
// of the fastest instruction set the processor has, or of the one PELIMOR_KERNELS names
// ("scalar", "sse2", "avx2") when this processor has it.
int main (int argc, char** argv)
{
    using namespace pelimor::bench;
    const std::string filter = argc > 1 ? argv[1] : "";

    if (const char* wanted = std::getenv ("PELIMOR_KERNELS"))
    {
        for (auto path : pelimor::dsp::kernelPaths)
            if (pelimor::dsp::isAvailable (path) && std::strcmp (pelimor::dsp::kernelsFor (path).name, wanted) == 0)
                pelimor::dsp::useKernels (pelimor::dsp::kernelsFor (path));
    }

    // The editor's settings file in a folder of the run's own, so no benchmark reads or writes the user's.
    char settingsFolder[] = "/tmp/pelimor-bench-XXXXXX";
    if (mkdtemp (settingsFolder) != nullptr)
        setenv ("XDG_CONFIG_HOME", settingsFolder, 1);

    const juce::ScopedJuceInitialiser_GUI juce;
    std::printf ("kernels: %s\n", pelimor::dsp::activeKernels().name);
    std::printf ("%-14s %-58s %14s %s\n", "section", "figure", "value", "unit");

    Table table;
    for (auto& [name, function] : registry())
        if (filter.empty() || name.find (filter) != std::string::npos)
            function (table);
    juce::File (settingsFolder).deleteRecursively();
    return 0;
}
