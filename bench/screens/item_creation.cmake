# A keystroke in the new-login form's password field against its parts; the password
# generator's coloured runs against a bare ICU grapheme walk.
kelto_benchmark(bench_item_creation SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_item_creation.cpp
  DEPS AutoFillEngine_ItemCreation platform_ui_testing mobile_password ICU::uc)
if(TARGET bench_item_creation)
  target_compile_options(bench_item_creation PRIVATE ${KELTO_ASIO_FRAME_WARNING})
  kelto_engine_resources(bench_item_creation)
endif()
