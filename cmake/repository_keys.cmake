# A release launcher must never trust a root whose private key anyone with the source holds: it
# would apply any update signed with that key. `launcher_refuse_repository_roots(ROOT...)` stops
# the configure when the public key of one of the given root certificates belongs to a private
# key file that the source tree carries (the test publisher's keys, for one).

# The private keys the source tree carries: the tracked files where git knows the tree, else
# the key-like files outside build and dependency folders.
function(_launcher_repository_key_files out)
  set(_files "")
  find_package(Git QUIET)
  if(GIT_FOUND AND EXISTS "${CMAKE_SOURCE_DIR}/.git")
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${CMAKE_SOURCE_DIR}" ls-files -- "*.pem"
                            "*.key" "*.p8" OUTPUT_VARIABLE _listed RESULT_VARIABLE _rc
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(_rc EQUAL 0 AND _listed)
      string(REPLACE "\n" ";" _listed "${_listed}")
      foreach(f IN LISTS _listed)
        list(APPEND _files "${CMAKE_SOURCE_DIR}/${f}")
      endforeach()
    endif()
  endif()
  if(NOT _files)
    file(GLOB_RECURSE _files LIST_DIRECTORIES false "${CMAKE_SOURCE_DIR}/*.pem"
         "${CMAKE_SOURCE_DIR}/*.key" "${CMAKE_SOURCE_DIR}/*.p8")
    list(FILTER _files EXCLUDE REGEX "/(build[^/]*|node_modules|\\.git)/")
  endif()
  set(_keys "")
  foreach(f IN LISTS _files)
    if(EXISTS "${f}")
      file(STRINGS "${f}" _marker REGEX "-----BEGIN [A-Z ]*PRIVATE KEY-----" LIMIT_COUNT 1)
      if(_marker)
        list(APPEND _keys "${f}")
      endif()
    endif()
  endforeach()
  set(${out} "${_keys}" PARENT_SCOPE)
endfunction()

function(launcher_refuse_repository_roots)
  if(NOT ARGN)
    return()
  endif()
  find_program(LAUNCHER_OPENSSL openssl)
  if(NOT LAUNCHER_OPENSSL)
    message(FATAL_ERROR "openssl is needed to check that no publisher root's key is in the "
                        "source tree (scripts/setup installs it)")
  endif()
  _launcher_repository_key_files(_keys)
  foreach(k IN LISTS _keys)
    # An encrypted key cannot be read without its pass phrase; an empty one fails at once
    # instead of asking.
    execute_process(COMMAND "${LAUNCHER_OPENSSL}" pkey -in "${k}" -pubout -passin pass:
                    OUTPUT_VARIABLE _pub ERROR_QUIET RESULT_VARIABLE _rc)
    if(_rc EQUAL 0 AND _pub)
      string(STRIP "${_pub}" _pub)
      string(SHA256 _id "${_pub}")
      set(_file_${_id} "${k}")
    endif()
  endforeach()
  foreach(root IN LISTS ARGN)
    execute_process(COMMAND "${LAUNCHER_OPENSSL}" x509 -in "${root}" -noout -pubkey
                    OUTPUT_VARIABLE _pub ERROR_VARIABLE _err RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "publisher root ${root} is not a certificate: ${_err}")
    endif()
    string(STRIP "${_pub}" _pub)
    string(SHA256 _id "${_pub}")
    if(DEFINED _file_${_id})
      file(RELATIVE_PATH _key "${CMAKE_SOURCE_DIR}" "${_file_${_id}}")
      message(FATAL_ERROR
        "publisher root ${root} belongs to the private key ${_key} in the source tree; a "
        "configuration with enableDebug false must not trust it (name the product's root in "
        "publisherRoots of its .settings.json, or build a test configuration)")
    endif()
  endforeach()
endfunction()
