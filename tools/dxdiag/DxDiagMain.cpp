// dxdiag /whql:off /x <file>
// Writes a description of this system as one XML file: operating system and kernel, processor,
// memory, display adapters with their drivers and PCI ids (sysfs), the X screens when a display
// is set, and sound cards. Only "/x <file>" is understood; "/whql:off" is accepted and ignored.

#include <dirent.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#ifdef DXDIAG_WITH_X11
#include <X11/Xlib.h>
#endif

namespace {

// Text for XML: markup characters escaped; control bytes and broken UTF-8 become '?', so the
// file is well formed whatever the system files hold.
std::string escape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The leading bits give the length of the UTF-8 sequence: 0xC3 >> 5 is 6, so two bytes;
        // 0xE2 >> 4 is 14, so three. A continuation byte in first position matches none and gets
        // 0.
        size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // The bounds test comes first so that a sequence cut off at the end of the text is never
        // read past it.
        bool valid = length > 0 && i + length <= text.size();
        for (size_t k = 1; valid && k < length; ++k) valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (!valid || (c < 0x20 && c != '\t') || c == 0x7F) {
            out += '?';
            // Steps over one byte only, so a good character after a broken one is kept: C3 28
            // becomes "?(".
            ++i;
            continue;
        }
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else
            out.append(text, i, length);
        i += length;
    }
    return out;
}

// A missing or unreadable file gives an empty string, which ends up as an empty element instead of
// stopping the report.
std::string readLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Returns the last part of a link's target, so a driver link ending in /drivers/i915 gives "i915".
// A device with no driver bound has no link and gives an empty string.
std::string linkName(const std::string& path) {
    char target[PATH_MAX];
    ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    if (n <= 0) return {};
    // readlink does not terminate its result; the size passed above leaves room for this byte.
    target[n] = '\0';
    const char* slash = std::strrchr(target, '/');
    return slash ? slash + 1 : target;
}

std::string osRelease() {
    std::ifstream in("/etc/os-release");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("PRETTY_NAME=", 0) == 0) {
            // 12 is the length of "PRETTY_NAME=".
            std::string value = line.substr(12);
            // The size test keeps a single quote character from counting as both the opening and
            // the closing one.
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            return value;
        }
    }
    return "Linux";
}

// Only the value is escaped. The name and indent go in as they are, so they must be literals that
// are valid in XML.
void element(std::string& xml, const char* indent, const char* name, const std::string& value) {
    xml += std::string(indent) + "<" + name + ">" + escape(value) + "</" + name + ">\n";
}

}  // namespace

int main(int argc, char** argv) {
    const char* output = nullptr;
    for (int i = 1; i < argc; ++i) {
        // Consumes the file name along with the switch. If /x is repeated the last one counts, and
        // a final /x without a name leads to the usage message.
        if (std::strcmp(argv[i], "/x") == 0 && i + 1 < argc) output = argv[++i];
    }
    if (!output) {
        std::fprintf(stderr, "usage: dxdiag /whql:off /x <file>\n");
        return 2;
    }

    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DxDiag>\n  <SystemInformation>\n";
    // Zeroed first, so the fields are empty strings if uname fails.
    utsname names{};
    uname(&names);
    element(xml, "    ", "OperatingSystem", osRelease());
    element(xml, "    ", "Kernel", std::string(names.sysname) + " " + names.release + " " + names.version);
    element(xml, "    ", "Architecture", names.machine);
    element(xml, "    ", "MachineName", names.nodename);
    std::string processor;
    int processors = 0;
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        if (line.rfind("model name", 0) == 0) {
            // There is one such line for each logical processor, so counting them gives the number
            // of CPUs, while the name is taken from the first that has one.
            ++processors;
            if (processor.empty() && line.find(':') != std::string::npos) processor = line.substr(line.find(':') + 2);
        }
    }
    // Where cpuinfo has no "model name" lines the count stays 0 and the suffix is left out.
    element(xml, "    ", "Processor", processor + (processors ? " (" + std::to_string(processors) + " CPUs)" : ""));
    struct sysinfo info {};
    sysinfo(&info);
    // totalram counts units of mem_unit bytes. Widening before the multiplication keeps large
    // sizes from overflowing where long has 32 bits: 4194304 units of 4096 bytes are 17179869184.
    element(xml, "    ", "Memory",
            std::to_string(static_cast<unsigned long long>(info.totalram) * info.mem_unit) + " bytes");
    xml += "  </SystemInformation>\n  <DisplayDevices>\n";

    // Display controllers are PCI class 0x03.
    if (DIR* pci = opendir("/sys/bus/pci/devices")) {
        std::vector<std::string> devices;
        while (dirent* entry = readdir(pci)) {
            // Leaves out "." and ".."; the name is copied because the next readdir may overwrite
            // the entry.
            if (entry->d_name[0] != '.') devices.push_back(entry->d_name);
        }
        closedir(pci);
        for (const std::string& device : devices) {
            std::string folder = "/sys/bus/pci/devices/" + device;
            // The class file holds text such as 0x030000, and comparing only the start accepts
            // every display subclass. A class file that can't be read gives an empty line and the
            // device is skipped.
            if (readLine(folder + "/class").rfind("0x03", 0) != 0) continue;
            xml += "    <DisplayDevice>\n";
            element(xml, "      ", "Location", device);
            element(xml, "      ", "VendorID", readLine(folder + "/vendor"));
            element(xml, "      ", "DeviceID", readLine(folder + "/device"));
            // Joins the two ids into one value, for example 0x1234:0x5678.
            element(xml, "      ", "SubSysID",
                    readLine(folder + "/subsystem_vendor") + ":" + readLine(folder + "/subsystem_device"));
            element(xml, "      ", "DriverName", linkName(folder + "/driver"));
            xml += "    </DisplayDevice>\n";
        }
    }
    xml += "  </DisplayDevices>\n  <Screens>\n";
#ifdef DXDIAG_WITH_X11
    if (std::getenv("DISPLAY")) {
        // DISPLAY may be set while no server can be reached; the Screens section then stays empty
        // and the report goes on.
        if (Display* display = XOpenDisplay(nullptr)) {
            for (int screen = 0; screen < ScreenCount(display); ++screen) {
                xml += "    <Screen>\n";
                element(xml, "      ", "Number", std::to_string(screen));
                element(xml, "      ", "Width", std::to_string(DisplayWidth(display, screen)));
                element(xml, "      ", "Height", std::to_string(DisplayHeight(display, screen)));
                element(xml, "      ", "Depth", std::to_string(DefaultDepth(display, screen)));
                xml += "    </Screen>\n";
            }
            // The vendor string belongs to the display connection, so it has to be copied into the
            // XML before XCloseDisplay.
            element(xml, "    ", "Vendor", ServerVendor(display));
            XCloseDisplay(display);
        }
    }
#endif
    xml += "  </Screens>\n  <SoundDevices>\n";
    std::ifstream cards("/proc/asound/cards");
    for (std::string line; std::getline(cards, line);) {
        // " 0 [PCH            ]: HDA-Intel - HDA Intel PCH"
        size_t colon = line.find("]: ");
        // Each card takes two lines and only the first has this mark, so the detail line is passed
        // over. For the line above, the value becomes "HDA-Intel - HDA Intel PCH".
        if (colon == std::string::npos) continue;
        element(xml, "    ", "SoundDevice", line.substr(colon + 3));
    }
    xml += "  </SoundDevices>\n</DxDiag>\n";

    // Opened only once the whole text is ready, so an existing file is not emptied by a wrong
    // command line.
    FILE* file = std::fopen(output, "wb");
    if (!file) return 1;
    bool ok = std::fwrite(xml.data(), 1, xml.size(), file) == xml.size();
    // fclose stands first so that it runs even after a short write. Its result counts too, because
    // buffered data may fail to reach the disk only at this point.
    ok = std::fclose(file) == 0 && ok;
    return ok ? 0 : 1;
}
