# The planted "typical PC": the share of its junk that a clean of everything
# offered takes (printed, not judged) and every user file kept (judged). It
# makes and removes a throwaway prefix of its own, since its clean reaches
# the whole profile and Windows folder of the prefix it runs in.
add_test(NAME typical_pc
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/typical_pc_test.sh $<TARGET_FILE:ZenvoraTidora>
                 $<TARGET_FILE:appx_stand_in> ${CMAKE_BINARY_DIR}/typical_pc)
set_tests_properties(typical_pc PROPERTIES
  ENVIRONMENT "TIDORA_WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix-typical-pc"
  LABELS wine
  TIMEOUT 300)
