#pragma once
// The serial devices of this machine, as sysfs shows them, with the stable
// names udev gives them under /dev/serial (when udev runs) and whether
// another program holds them. The roots are parameters, so that a made-up
// tree can stand in for the machine.

#include <filesystem>
#include <string>
#include <vector>

namespace varlin {

struct SerialDeviceRoots {
  std::filesystem::path sys = "/sys";
  std::filesystem::path dev = "/dev";
  std::filesystem::path proc = "/proc";
};

struct SerialDevice {
  std::string path;                 // under the dev root: /dev/ttyUSB0
  std::vector<std::string> byId;    // the links to it in serial/by-id
  std::vector<std::string> byPath;  // and in serial/by-path
  std::string driver;               // ftdi_sio, cdc_acm, serial8250, serial
  // Of the USB device it is part of; empty for other buses.
  std::string vendorId;
  std::string productId;
  std::string manufacturer;
  std::string product;
  std::string serial;
  // "PID (name)" of each other process that has it open or locked, as far
  // as this user may see.
  std::vector<std::string> holders;
};

// Every tty with a device behind it (a UART port the kernel found no
// hardware for is left out), in natural order of their names.
std::vector<SerialDevice> listSerialDevices(const SerialDeviceRoots& roots = {});

// One line: the path, then what is known of it.
std::string describeSerialDevice(const SerialDevice& device);

}  // namespace varlin
