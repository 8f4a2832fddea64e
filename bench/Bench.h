#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace pelimor::bench
{
// One row of the benchmark table.
struct Row
{
    std::string section;
    std::string name;
    double value;
    std::string unit;
};

class Table
{
public:
    void add (const std::string& section, const std::string& name, double value, const std::string& unit);
    const std::vector<Row>& rows() const { return entries; }

private:
    std::vector<Row> entries;
};

using BenchFunction = std::function<void (Table&)>;

// Registers a benchmark at static initialisation; the main program runs them in name order.
struct Registrar
{
    Registrar (const char* name, BenchFunction function);
};

// Wall-clock seconds of one call.
template <typename Function>
double secondsOf (Function&& function)
{
    const auto start = std::chrono::steady_clock::now();
    function();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

// Peak resident memory of the process so far, in megabytes.
double peakMemoryMb();

// Resident memory of the process now, in megabytes.
double residentMemoryMb();
} // namespace pelimor::bench
