# Code signing of our executables at build time.
#
# Every executable that takes part in peer admission carries a signed identity (see
# platform/security/code_identity.h). The signing key is generated in the build tree on the
# first build unless KELTO_SIGNING_KEY names one; no private key is kept in the repository. The
# public key the build trusts (the anchor) is compiled into platform_security_anchor.
set(KELTO_SIGNING_KEY "" CACHE FILEPATH
    "Ed25519 private key (PEM) that signs the executables; empty: generate one in the build tree")
set(KELTO_TRUSTED_ANCHOR "" CACHE FILEPATH
    "Ed25519 public key (PEM) the build trusts; empty: the public half of the signing key")
set(KELTO_BASE_IDENTIFIER "com.murvanekelto.desktop" CACHE STRING
    "The host application's bundle and code-signing identifier")
set(KELTO_TEAM_IDENTIFIER "K4TM9QZ2VW" CACHE STRING "The developer team identifier")

if(KELTO_SIGNING_KEY)
  set(KELTO_SIGNING_KEY_FILE "${KELTO_SIGNING_KEY}")
else()
  set(KELTO_SIGNING_KEY_FILE "${PROJECT_BINARY_DIR}/signing/signing_key.pem")
endif()

# kelto_sign_executable(<target> IDENTIFIER <id> [TEAM <team>] [ENTITLEMENTS key=value ...]
#                       [DEVELOPMENT])
# Signs the target's file after each link. An entitlement value is true, false or a text.
# DEVELOPMENT leaves out the distribution certificate fields.
function(kelto_sign_executable target)
  cmake_parse_arguments(ARG "DEVELOPMENT" "IDENTIFIER;TEAM" "ENTITLEMENTS" ${ARGN})
  if(NOT ARG_TEAM)
    set(ARG_TEAM "${KELTO_TEAM_IDENTIFIER}")
  endif()
  set(extra)
  foreach(entitlement IN LISTS ARG_ENTITLEMENTS)
    list(APPEND extra --entitlement "${entitlement}")
  endforeach()
  if(ARG_DEVELOPMENT)
    list(APPEND extra --development)
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND kelto-codesign sign --key "${KELTO_SIGNING_KEY_FILE}" --identifier "${ARG_IDENTIFIER}"
            --team "${ARG_TEAM}" ${extra} "$<TARGET_FILE:${target}>"
    VERBATIM)
  add_dependencies(${target} kelto-codesign kelto_signing_key)
endfunction()
