# kiv_std_pch(target): the standard headers most of the target's C++ units include, parsed once
# into a precompiled header of its own (CMake guards them from the C units).
set(KIV_STD_PCH_HEADERS <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable> <cstddef>
    <cstdint> <cstdio> <cstdlib> <cstring> <functional> <map> <memory> <mutex> <optional> <string>
    <string_view> <unordered_map> <utility> <vector>)
function(kiv_std_pch target)
  target_precompile_headers(${target} PRIVATE ${KIV_STD_PCH_HEADERS})
endfunction()
