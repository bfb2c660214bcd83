# Finds GMP through its pkg-config file, the only description of it that Debian ships: the
# target PkgConfig::gmp.
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
    pkg_check_modules(gmp QUIET IMPORTED_TARGET GLOBAL gmp)
endif()
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(GMP REQUIRED_VARS gmp_LINK_LIBRARIES VERSION_VAR gmp_VERSION)
