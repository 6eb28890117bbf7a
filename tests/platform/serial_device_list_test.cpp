// --list against a made-up machine: sysfs as the kernel lays it out for a
// USB adapter, a USB modem-class board and a platform UART (with a port the
// kernel found no hardware for), udev's by-id and by-path links, and
// processes that hold two of the devices.

#include "platform/serial/serial_device_list.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace varlin {
namespace {

namespace fs = std::filesystem;

class MadeUpMachine {
 public:
  MadeUpMachine() {
    char pattern[] = "/tmp/varlin-sysfs-XXXXXX";
    root_ = mkdtemp(pattern);
    roots.sys = root_ / "sys";
    roots.dev = root_ / "dev";
    roots.proc = root_ / "proc";

    // A USB adapter on the usb-serial bus.
    const fs::path usb = "devices/pci0000:00/0000:00:14.0/usb1/1-2";
    file(usb / "idVendor", "0403");
    file(usb / "idProduct", "6001");
    file(usb / "manufacturer", "FTDI");
    file(usb / "product", "FT232R USB UART");
    file(usb / "serial", "A50285BI");
    const fs::path port = usb / "1-2:1.0/ttyUSB0";
    link(port / "driver", "../../../../../../../bus/usb-serial/drivers/ftdi_sio");
    link(port / "subsystem", "../../../../../../../bus/usb-serial");
    tty("ttyUSB0", port);

    // A board of the USB modem class: the tty hangs off the interface.
    const fs::path board = "devices/pci0000:00/0000:00:14.0/usb1/1-3";
    file(board / "idVendor", "1209");
    file(board / "idProduct", "0001");
    file(board / "manufacturer", "Example Labs");
    file(board / "product", "Board");
    file(board / "serial", "0042");
    link(board / "1-3:1.0/driver", "../../../../../../bus/usb/drivers/cdc_acm");
    tty("ttyACM0", board / "1-3:1.0");

    // A platform UART behind the serial core's port and controller devices.
    const fs::path uart = "devices/platform/serial8250";
    link(uart / "driver", "../../../bus/platform/drivers/serial8250");
    link(uart / "serial8250:0/subsystem", "../../../../bus/serial-base");
    link(uart / "serial8250:0/driver", "../../../../bus/serial-base/drivers/ctrl");
    link(uart / "serial8250:0/serial8250:0.0/subsystem", "../../../../../bus/serial-base");
    link(uart / "serial8250:0/serial8250:0.0/driver", "../../../../../bus/serial-base/drivers/port");
    tty("ttyS0", uart / "serial8250:0/serial8250:0.0");
    file(ttyDir("ttyS0") / "type", "4");
    // A port with no hardware behind it, and a virtual terminal.
    tty("ttyS1", uart / "serial8250:0/serial8250:0.0");
    file(ttyDir("ttyS1") / "type", "0");
    fs::create_directories(roots.sys / "devices/virtual/tty/tty0");
    fs::create_directory_symlink("../../devices/virtual/tty/tty0", roots.sys / "class/tty/tty0");

    // udev's stable names.
    byLink("by-id", "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "ttyUSB0");
    byLink("by-path", "pci-0000:00:14.0-usb-0:2:1.0-port0", "ttyUSB0");
    byLink("by-id", "usb-Example_Labs_Board_0042-if00", "ttyACM0");

    // One program has the board open; another holds a lock on the adapter
    // (its descriptors are another user's to see).
    fs::create_directories(roots.proc / "4242/fd");
    fs::create_symlink(roots.dev / "ttyACM0", roots.proc / "4242/fd/3");
    fs::create_symlink("/dev/null", roots.proc / "4242/fd/0");
    file(roots.proc / "4242/comm", "cat", false);
    file(roots.proc / "777/comm", "flasher", false);
    struct stat adapter {};
    stat((roots.dev / "ttyUSB0").c_str(), &adapter);
    char locks[160];
    std::snprintf(locks, sizeof locks, "1: FLOCK  ADVISORY  WRITE 777 %02x:%02x:%llu 0 EOF\n",
                  major(adapter.st_dev), minor(adapter.st_dev), static_cast<unsigned long long>(adapter.st_ino));
    file(roots.proc / "locks", locks, false);
  }
  ~MadeUpMachine() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  std::vector<std::string> lines() const {
    std::vector<std::string> described;
    for (const SerialDevice& device : listSerialDevices(roots)) described.push_back(describeSerialDevice(device));
    return described;
  }
  std::string dev(const std::string& name) const { return (roots.dev / name).string(); }

  SerialDeviceRoots roots;

 private:
  fs::path ttyDir(const std::string& name) const { return fs::canonical(roots.sys / "class/tty" / name); }
  void file(const fs::path& path, const std::string& text, bool underSys = true) {
    const fs::path full = underSys ? roots.sys / path : path;
    fs::create_directories(full.parent_path());
    std::ofstream(full) << text << (text.ends_with('\n') ? "" : "\n");
  }
  void link(const fs::path& path, const std::string& target) {
    fs::create_directories((roots.sys / path).parent_path());
    fs::create_symlink(target, roots.sys / path);
  }
  // The class entry, the tty's own directory under its device, the link
  // back to the device, and the node in /dev.
  void tty(const std::string& name, const fs::path& device) {
    const fs::path own = device / "tty" / name;
    fs::create_directories(roots.sys / own);
    fs::create_directory_symlink("../..", roots.sys / own / "device");
    fs::create_directories(roots.sys / "class/tty");
    fs::create_directory_symlink(fs::path("../..") / own, roots.sys / "class/tty" / name);
    fs::create_directories(roots.dev);
    std::ofstream(roots.dev / name) << "";
  }
  void byLink(const std::string& kind, const std::string& name, const std::string& node) {
    fs::create_directories(roots.dev / "serial" / kind);
    fs::create_symlink(fs::path("../..") / node, roots.dev / "serial" / kind / name);
  }

  fs::path root_;
};

TEST(SerialDeviceList, EachDeviceWithWhatIsKnownOfIt) {
  const MadeUpMachine machine;
  const std::vector<std::string> expected = {
      machine.dev("ttyACM0") + ": driver cdc_acm, USB 1209:0001, maker Example Labs, product Board, "
                               "serial 0042, " + machine.dev("serial/by-id/usb-Example_Labs_Board_0042-if00") +
          ", in use by 4242 (cat)",
      machine.dev("ttyS0") + ": driver serial8250, free",
      machine.dev("ttyUSB0") + ": driver ftdi_sio, USB 0403:6001, maker FTDI, product FT232R USB UART, "
                               "serial A50285BI, " +
          machine.dev("serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0") + ", " +
          machine.dev("serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0") + ", in use by 777 (flasher)",
  };
  EXPECT_EQ(machine.lines(), expected);
}

// Without udev there are no stable names; sysfs still shows every device.
TEST(SerialDeviceList, AMachineWithoutUdevStillListsWhatSysfsShows) {
  const MadeUpMachine machine;
  fs::remove_all(machine.roots.dev / "serial");
  const std::vector<SerialDevice> devices = listSerialDevices(machine.roots);
  ASSERT_EQ(devices.size(), 3u);
  EXPECT_EQ(devices[2].path, machine.dev("ttyUSB0"));
  EXPECT_TRUE(devices[2].byId.empty());
  EXPECT_EQ(devices[2].driver, "ftdi_sio");
  EXPECT_EQ(devices[2].serial, "A50285BI");
}

TEST(SerialDeviceList, NamesInNaturalOrder) {
  MadeUpMachine machine;
  // ttyS10 after ttyS2; both are real ports.
  for (const char* name : {"ttyS10", "ttyS2"}) {
    const fs::path own = machine.roots.sys / "devices/platform/serial8250/serial8250:0/serial8250:0.0/tty" / name;
    fs::create_directories(own);
    fs::create_directory_symlink("../..", own / "device");
    std::ofstream(own / "type") << "4\n";
    fs::create_directory_symlink(fs::path("../../devices/platform/serial8250/serial8250:0/serial8250:0.0/tty") / name,
                                 machine.roots.sys / "class/tty" / name);
  }
  std::vector<std::string> paths;
  for (const SerialDevice& device : listSerialDevices(machine.roots)) paths.push_back(device.path);
  EXPECT_EQ(paths, (std::vector<std::string>{machine.dev("ttyACM0"), machine.dev("ttyS0"), machine.dev("ttyS2"),
                                             machine.dev("ttyS10"), machine.dev("ttyUSB0")}));
}

TEST(SerialDeviceList, NothingToListIsAnEmptyList) {
  SerialDeviceRoots nowhere{"/nonexistent/sys", "/nonexistent/dev", "/nonexistent/proc"};
  EXPECT_TRUE(listSerialDevices(nowhere).empty());
}

}  // namespace
}  // namespace varlin
