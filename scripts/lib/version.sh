# Sourced by the scripts that need the program's version. Run from the repository's top folder.

# The version the program shows, from the one place it is written.
program_version() {
  local version
  version=$(sed -n 's/.*kProgramVersion = "\([^"]*\)".*/\1/p' src/support/version.h)
  [ -n "$version" ] || { echo "no version in src/support/version.h" >&2; return 1; }
  printf '%s\n' "$version"
}

# The Debian package scripts/package.sh makes for this version on this machine.
package_file_name() {
  printf 'clipmill_%s_%s.deb\n' "$(program_version)" "$(dpkg --print-architecture)"
}
