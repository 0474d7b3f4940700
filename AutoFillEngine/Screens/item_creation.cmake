# Item creation: the password generator, the alias generator and the new-login form, with their
# models and records, their tests and their previews.
kelto_library(AutoFillEngine_ItemCreation
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/alias_records.cpp
          ${CMAKE_CURRENT_LIST_DIR}/alias_generator_view_model.cpp
          ${CMAKE_CURRENT_LIST_DIR}/password_generator_view_model.cpp
          ${CMAKE_CURRENT_LIST_DIR}/create_login_view_model.cpp
          ${CMAKE_CURRENT_LIST_DIR}/generate_password_image.cpp
          ${CMAKE_CURRENT_LIST_DIR}/password_generator.cpp
          ${CMAKE_CURRENT_LIST_DIR}/alias_generator.cpp
          ${CMAKE_CURRENT_LIST_DIR}/create_login_view.cpp
  DEPS AutoFillEngine DesignSystem platform_ui)
target_compile_options(AutoFillEngine_ItemCreation PRIVATE ${KELTO_ASIO_FRAME_WARNING})
# The login list shows the new-login form as its createLogin sheet.
target_link_libraries(AutoFillEngine_Screens PUBLIC AutoFillEngine_ItemCreation)

kelto_test(AutoFillEngine_ItemCreation_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/creation_test_support.cpp
          ${CMAKE_CURRENT_LIST_DIR}/alias_records_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/alias_generator_view_model_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/password_generator_view_model_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/create_login_view_model_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/password_generator_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/alias_generator_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/create_login_view_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/create_login_sheet_test.cpp
  DEPS AutoFillEngine_ItemCreation AutoFillEngine_Screens_testing platform_ui_testing)
target_compile_options(AutoFillEngine_ItemCreation_test PRIVATE ${KELTO_ASIO_FRAME_WARNING})
target_compile_definitions(AutoFillEngine_ItemCreation_test PRIVATE
  KELTO_CREATION_TESTDATA="${CMAKE_CURRENT_LIST_DIR}/testdata")
kelto_engine_resources(AutoFillEngine_ItemCreation_test)

kelto_library(AutoFillEngine_ItemCreation_previews
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/creation_previews.cpp
  DEPS AutoFillEngine_ItemCreation preview_registry)
target_compile_options(AutoFillEngine_ItemCreation_previews PRIVATE ${KELTO_ASIO_FRAME_WARNING})

kelto_test(AutoFillEngine_ItemCreation_previews_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/creation_test_support.cpp
          ${CMAKE_CURRENT_LIST_DIR}/creation_previews_test.cpp
  DEPS AutoFillEngine_ItemCreation_previews platform_ui_testing)
target_compile_options(AutoFillEngine_ItemCreation_previews_test PRIVATE ${KELTO_ASIO_FRAME_WARNING})
target_compile_definitions(AutoFillEngine_ItemCreation_previews_test PRIVATE
  KELTO_CREATION_TESTDATA="${CMAKE_CURRENT_LIST_DIR}/testdata")
kelto_engine_resources(AutoFillEngine_ItemCreation_previews_test)

# The new-login form in kelto-preview under a detached tmux (ctest label tmux).
add_executable(creation_tmux_test ${CMAKE_CURRENT_LIST_DIR}/creation_tmux_test.cpp)
target_link_libraries(creation_tmux_test PRIVATE kelto_testing platform_ui GTest::gtest GTest::gtest_main)
target_compile_definitions(creation_tmux_test PRIVATE KELTO_PREVIEW="$<TARGET_FILE:kelto-preview>")
add_dependencies(creation_tmux_test kelto-preview)
gtest_discover_tests(creation_tmux_test DISCOVERY_MODE PRE_TEST PROPERTIES LABELS tmux)
