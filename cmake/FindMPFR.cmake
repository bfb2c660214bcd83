# Finds MPFR through its pkg-config file, the only description of it that Debian ships: the
# target PkgConfig::mpfr.
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
    pkg_check_modules(mpfr QUIET IMPORTED_TARGET GLOBAL mpfr)
endif()
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(MPFR REQUIRED_VARS mpfr_LINK_LIBRARIES VERSION_VAR mpfr_VERSION)
