# The instrument and editor sources, one list for the shared code target.
file(GLOB PELIMOR_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/plugin/*.cpp"
    "${CMAKE_SOURCE_DIR}/engine/*.cpp"
    "${CMAKE_SOURCE_DIR}/engine/kernels/*.cpp"
    "${CMAKE_SOURCE_DIR}/sounds/*.cpp"
    "${CMAKE_SOURCE_DIR}/editor/*.cpp"
    "${CMAKE_SOURCE_DIR}/ui/*.cpp")

set(PELIMOR_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_USE_MP3AUDIOFORMAT=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_MODAL_LOOPS_PERMITTED=1)

# Settings of the shared code target that the plug-in wrappers and the tests compile against.
function(pelimor_configure_shared_code target)
    target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}")
    target_compile_definitions(${target} PUBLIC ${PELIMOR_JUCE_DEFINITIONS})
    target_link_libraries(${target}
        PRIVATE
            juce::juce_audio_utils
            juce::juce_audio_devices
            juce::juce_audio_formats
            juce::juce_audio_processors
            juce::juce_gui_extra
        PUBLIC
            PkgConfig::PELIMOR_CODECS
            juce::juce_recommended_config_flags
            juce::juce_recommended_warning_flags)
endfunction()

# The framework's headers and the common standard ones, parsed once a target instead of once a
# source file. JUCE's own module sources set their configuration before they include anything,
# so they are left out.
set(PELIMOR_PRECOMPILED_HEADERS
    <juce_audio_utils/juce_audio_utils.h>
    <algorithm> <array> <atomic> <cmath> <cstdint> <cstring> <functional> <map> <memory> <vector>)

function(pelimor_precompile_headers target)
    target_precompile_headers(${target} PRIVATE ${PELIMOR_PRECOMPILED_HEADERS} ${ARGN})
    # The compiler refuses a precompiled header made without the sanitizer the sources use.
    pelimor_sanitize_sources("${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}.dir/cmake_pch.hxx.cxx")
endfunction()

function(pelimor_skip_precompiled_headers_for_framework)
    file(GLOB framework_sources "${JUCE_MODULES_DIR}/*/*.cpp" "${JUCE_MODULES_DIR}/*/*.c")
    set_source_files_properties(${framework_sources} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# The kernels' sources, one instruction set each (the AVX2 one only inside its own target region,
# never through the build's flags). No multiply and add is fused beyond those the code writes, so
# a path computes the same for a sample wherever the sample falls. They need no framework header.
function(pelimor_configure_kernel_sources)
    file(GLOB kernel_sources "${CMAKE_SOURCE_DIR}/engine/kernels/Kernels*.cpp")
    set_property(SOURCE ${kernel_sources} APPEND PROPERTY COMPILE_OPTIONS -ffp-contract=off)
    set_source_files_properties(${kernel_sources} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()
