# Sourced by scripts/device.sh and scripts/count.sh: the private apt
# configuration through which they fetch Debian's source packages, under
# $private_apt_root (build-device/apt/), one for each source of the
# machine's own package lists (the same archives, as deb-src), so the
# machine's apt setup is never touched.
#   archives        the deb-src lines, one per archive (empty: the machine's
#                   package lists name none)
#   private_apt N   sets apt_options to the apt-get options of archive
#                   number N, its lists fetched on first use; fails when
#                   they cannot be fetched
: "${private_apt_root:?private_apt_root names the folder of the private apt configuration}"

mapfile -t archives < <(apt-get indextargets --format '$(TARGET_OF) $(REPO_URI) $(RELEASE) $(COMPONENT)' |
  awk '$1 == "deb" { print "deb-src", $2, $3, $4 }' | sort -u)

apt_options=()
private_apt() {
  local dir=$private_apt_root/$1
  apt_options=(-o "Dir::Etc::SourceList=$dir/sources.list" -o "Dir::Etc::SourceParts=$dir/parts"
    -o "Dir::State::Lists=$dir/lists" -o "Dir::Cache=$dir/cache")
  [ "$(id -u)" -eq 0 ] && apt_options+=(-o APT::Sandbox::User=root)
  [ -f "$dir/.updated" ] && return 0
  mkdir -p "$dir/parts" "$dir/lists/partial" "$dir/cache/archives/partial"
  echo "${archives[$1]}" >"$dir/sources.list"
  apt-get "${apt_options[@]}" update -q >"$dir/update.log" 2>&1 || return 1
  touch "$dir/.updated"
}
