/*
 * Builds the list of serial ports from sysfs, /dev and /proc, and turns an entry into one line of
 * text. listSerialDevices first gathers and sorts the tty names, then takes one snapshot of open
 * descriptors and locks (Holders), and only then fills in each device, so all entries are judged
 * against the same snapshot. Much of the information lies in symlinks, whose targets name a
 * driver, a device node or an open file. Details that cannot be read stay empty, and
 * describeSerialDevice leaves them out.
 */
#include "platform/serial/serial_device_list.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <system_error>

namespace varlin {
namespace {

namespace fs = std::filesystem;

// The first line of a small sysfs or proc file, without its line end.
std::string firstLine(const fs::path& file) {
  // A file that is missing or unreadable gives an empty string, which the callers take as not
  // known.
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return line;
}

std::string linkName(const fs::path& link) {
  std::error_code ec;
  // Only the last part of the target counts: a `driver` link to ../../bus/usb/drivers/cdc_acm
  // gives cdc_acm.
  const fs::path target = fs::read_symlink(link, ec);
  return ec ? std::string() : target.filename().string();
}

// The serial core puts a port device and a controller device of its own
// between a tty and the hardware; the driver worth naming is the hardware's.
fs::path hardwareOf(fs::path device, const fs::path& sysRoot) {
  // Climbs while the device is the serial core's own; the parent checks end the walk at sysRoot or
  // at the file system's root.
  while (linkName(device / "subsystem") == "serial-base" && device.has_parent_path() &&
         device.parent_path() != sysRoot && device != device.parent_path())
    device = device.parent_path();
  return device;
}

// The USB device a tty belongs to: the nearest directory above it that has
// a vendor and a product.
fs::path usbDeviceOf(fs::path device, const fs::path& sysRoot) {
  std::error_code ec;
  // Looks at eight directories at most. From .../1-2/1-2:1.0/ttyUSB0 the third look finds the ids
  // in 1-2; stopping at the nearest keeps a hub further up from being taken for the device.
  for (int depth = 0; depth < 8 && device.has_parent_path() && device != sysRoot; ++depth) {
    if (fs::exists(device / "idVendor", ec) && fs::exists(device / "idProduct", ec)) return device;
    device = device.parent_path();
  }
  return {};
}

// The links in `dir` that lead to `target`.
std::vector<std::string> linksTo(const fs::path& dir, const fs::path& target) {
  std::vector<std::string> links;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec)) {
    std::error_code linkError;
    fs::path leadsTo = fs::read_symlink(entry.path(), linkError);
    if (linkError) continue;
    // A relative link counts from its own directory: ../../ttyUSB0 in /dev/serial/by-id normalises
    // to /dev/ttyUSB0.
    if (leadsTo.is_relative()) leadsTo = dir / leadsTo;
    if (leadsTo.lexically_normal() == target.lexically_normal()) links.push_back(entry.path().string());
  }
  std::sort(links.begin(), links.end());
  return links;
}

bool isNumber(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Who has each device open (the processes whose descriptors this user may
// read) or holds a lock on it (flock, which every user may see).
class Holders {
 public:
  explicit Holders(const fs::path& procRoot) : proc_(procRoot) {
    std::error_code ec;
    const std::string self = std::to_string(getpid());
    for (const fs::directory_entry& process : fs::directory_iterator(proc_, ec)) {
      const std::string pid = process.path().filename().string();
      // Our own pid is left out only under the real /proc; in a made-up tree the same number would
      // mean some other process.
      if (!isNumber(pid) || (proc_ == "/proc" && pid == self)) continue;
      std::error_code fdError;
      // Another user's fd directory usually cannot be opened; the error code turns that into an
      // empty loop instead of an exception.
      for (const fs::directory_entry& fd : fs::directory_iterator(process.path() / "fd", fdError)) {
        std::error_code linkError;
        const fs::path target = fs::read_symlink(fd.path(), linkError);
        if (!linkError) open_.emplace(target.string(), pid);
      }
    }
    std::ifstream locks(proc_ / "locks");
    std::string line;
    while (std::getline(locks, line)) {
      std::istringstream fields(line);
      std::vector<std::string> words;
      for (std::string word; fields >> word;)
        if (word != "->") words.push_back(word);
      // "1: FLOCK ADVISORY WRITE 1234 00:05:87 0 EOF"
      if (words.size() >= 6) locked_.emplace(words[5], words[4]);
    }
  }

  std::vector<std::string> of(const fs::path& node) const {
    // A set, so a process with several descriptors, or with both a descriptor and a lock, is named
    // once.
    std::set<std::string> pids;
    for (auto [it, end] = open_.equal_range(node.string()); it != end; ++it) pids.insert(it->second);
    struct stat info {};
    if (stat(node.c_str(), &info) == 0) {
      char key[64];
      // The key must match the text in /proc/locks: major and minor in hex, two digits at least,
      // then the inode in decimal, as in 00:05:87. st_dev is the file system the node lies on,
      // since the lock is listed by the node's inode and not by its device number.
      std::snprintf(key, sizeof key, "%02x:%02x:%llu", major(info.st_dev), minor(info.st_dev),
                    static_cast<unsigned long long>(info.st_ino));
      for (auto [it, end] = locked_.equal_range(key); it != end; ++it) pids.insert(it->second);
    }
    std::vector<std::string> holders;
    for (const std::string& pid : pids) {
      const std::string name = firstLine(proc_ / pid / "comm");
      // The process may have ended since the snapshot; its bare pid is then given.
      holders.push_back(name.empty() ? pid : pid + " (" + name + ")");
    }
    return holders;
  }

 private:
  fs::path proc_;
  std::multimap<std::string, std::string> open_;    // device path, pid
  std::multimap<std::string, std::string> locked_;  // dev:inode, pid
};

// ttyS2 before ttyS10, ttyS9 before ttyUSB0.
bool naturalLess(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (std::isdigit(static_cast<unsigned char>(a[i])) && std::isdigit(static_cast<unsigned char>(b[j]))) {
      std::size_t ei = i, ej = j;
      while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
      while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
      const std::string na = a.substr(i, ei - i), nb = b.substr(j, ej - j);
      // A run with fewer digits goes first, so 2 comes before 10, and comparing text means a long
      // run cannot overflow.
      if (na.size() != nb.size()) return na.size() < nb.size();
      if (na != nb) return na < nb;
      i = ei;
      j = ej;
      continue;
    }
    if (a[i] != b[j]) return a[i] < b[j];
    ++i;
    ++j;
  }
  // At least one name has run out here: the shorter goes first, ttyS before ttyS0, and equal names
  // give false, as std::sort requires.
  return a.size() - i < b.size() - j;
}

}  // namespace

std::vector<SerialDevice> listSerialDevices(const SerialDeviceRoots& roots) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(roots.sys / "class" / "tty", ec)) {
    std::error_code linkError;
    if (!fs::is_symlink(entry.path() / "device", linkError)) continue;  // a virtual terminal
    // A UART port the kernel found no hardware for has type 0 (unknown).
    if (firstLine(entry.path() / "type") == "0") continue;
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end(), naturalLess);

  const Holders holders(roots.proc);
  std::vector<SerialDevice> devices;
  for (const std::string& name : names) {
    SerialDevice device;
    const fs::path node = roots.dev / name;
    device.path = node.string();
    device.byId = linksTo(roots.dev / "serial" / "by-id", node);
    device.byPath = linksTo(roots.dev / "serial" / "by-path", node);
    std::error_code resolveError;
    // Resolved to the real device directory, because parent_path() on the class link would climb
    // through class/tty instead of the hardware.
    const fs::path behind = fs::canonical(roots.sys / "class" / "tty" / name / "device", resolveError);
    if (!resolveError) {
      // Resolved too, so that the climbs can recognise their upper limit by comparing paths.
      const fs::path sysRoot = fs::canonical(roots.sys, resolveError);
      device.driver = linkName(hardwareOf(behind, sysRoot) / "driver");
      if (const fs::path usb = usbDeviceOf(behind, sysRoot); !usb.empty()) {
        device.vendorId = firstLine(usb / "idVendor");
        device.productId = firstLine(usb / "idProduct");
        device.manufacturer = firstLine(usb / "manufacturer");
        device.product = firstLine(usb / "product");
        device.serial = firstLine(usb / "serial");
      }
    }
    device.holders = holders.of(node);
    devices.push_back(std::move(device));
  }
  return devices;
}

std::string describeSerialDevice(const SerialDevice& device) {
  std::string line = device.path + ":";
  std::string separator = " ";
  // An empty value leaves the separator alone, so the first part shown follows a space and later
  // ones a comma: "/dev/ttyS0: driver serial8250, free".
  auto add = [&](const std::string& label, const std::string& value) {
    if (value.empty()) return;
    line += separator + label + value;
    separator = ", ";
  };
  add("driver ", device.driver);
  if (!device.vendorId.empty()) add("USB ", device.vendorId + ":" + device.productId);
  add("maker ", device.manufacturer);
  add("product ", device.product);
  add("serial ", device.serial);
  for (const std::string& link : device.byId) add("", link);
  for (const std::string& link : device.byPath) add("", link);
  std::string held;
  for (const std::string& holder : device.holders) held += (held.empty() ? "" : ", ") + holder;
  add("", held.empty() ? "free" : "in use by " + held);
  return line;
}

}  // namespace varlin
