# Sourced by the project's scripts: build folders and the shared compiler cache.
# The cache lives in the user's cache folder and ignores where the clone sits, so a
# fresh clone elsewhere on the machine reuses the objects already compiled.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
jobs="${PELLORA_JOBS:-$(nproc)}"
build="${PELLORA_BUILD_DIR:-$root/build}"
