# Google's libphonenumber (Debian: libphonenumber-dev), which ships neither a CMake package nor a pkg-config
# file there: the header and the library are looked up directly. Its headers include protobuf's and
# abseil's, and code built against them refers to protobuf's runtime, so that library comes along.
#
# Defines PhoneNumber::PhoneNumber and PhoneNumber_FOUND.

# Homebrew's build on macOS does ship a CMake package, whose target brings protobuf, abseil and ICU along.
if(APPLE)
    find_package(libphonenumber CONFIG QUIET)
    if(TARGET libphonenumber::phonenumber-shared)
        if(NOT TARGET PhoneNumber::PhoneNumber)
            add_library(PhoneNumber::PhoneNumber INTERFACE IMPORTED)
            target_link_libraries(PhoneNumber::PhoneNumber INTERFACE libphonenumber::phonenumber-shared)
        endif()
        set(PhoneNumber_FOUND TRUE)
        return()
    endif()
endif()

find_path(PhoneNumber_INCLUDE_DIR phonenumbers/phonenumberutil.h)
find_library(PhoneNumber_LIBRARY phonenumber)
find_library(PhoneNumber_PROTOBUF_LIBRARY protobuf)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(PhoneNumber
    REQUIRED_VARS PhoneNumber_LIBRARY PhoneNumber_INCLUDE_DIR PhoneNumber_PROTOBUF_LIBRARY)

if(PhoneNumber_FOUND AND NOT TARGET PhoneNumber::PhoneNumber)
    add_library(PhoneNumber::PhoneNumber UNKNOWN IMPORTED)
    set_target_properties(PhoneNumber::PhoneNumber PROPERTIES
        IMPORTED_LOCATION "${PhoneNumber_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${PhoneNumber_INCLUDE_DIR}"
        INTERFACE_LINK_LIBRARIES "${PhoneNumber_PROTOBUF_LIBRARY}")
endif()
mark_as_advanced(PhoneNumber_INCLUDE_DIR PhoneNumber_LIBRARY PhoneNumber_PROTOBUF_LIBRARY)
