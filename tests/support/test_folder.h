/*
 * Gives each test its own temporary folder, plus the plain file and byte helpers the fixtures use.
 * A TestFolder makes a uniquely named folder under the system temporary directory when it is built
 * and deletes it, with its contents, when it is destroyed. File and operator/ join names onto that
 * folder. The integer helpers write little-endian, least significant byte first, and GetU32 reads
 * values back the same way.
 */
#pragma once

// A fresh temporary folder per test, removed with everything in it when the test ends, and small
// helpers for the text and byte-level fixtures the tests write into it.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumora::test {

class TestFolder {
public:
    TestFolder() {
        // mkdtemp replaces the six trailing X characters in place, so the pattern must be a
        // mutable std::string whose buffer is passed in.
        std::string pattern = (std::filesystem::temp_directory_path() / "lumora-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TestFolder() {
        // Removal errors go into `ignored` so the destructor never throws; a folder that cannot be
        // removed is left behind.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // Copying is refused because two owners would both delete the same folder.
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    std::string File(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// The names in the folder other than the given ones: what a failed run left behind.
inline std::vector<std::string> OtherFiles(const TestFolder& folder, const std::vector<std::string>& known) {
    std::vector<std::string> others;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        const std::string name = entry.path().filename().string();
        bool listed = false;
        // Scans `known` once for each folder entry; listing a name twice changes nothing.
        for (const std::string& k : known) listed = listed || k == name;
        if (!listed) others.push_back(name);
    }
    return others;
}

inline void WriteFile(const std::filesystem::path& path, const std::string& content) {
    // trunc replaces any earlier content; nothing reports a failed open or write.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using Bytes = std::vector<uint8_t>;

inline void WriteBytes(const std::filesystem::path& file_name, const Bytes& bytes) {
    std::ofstream out(file_name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadBytes(const std::filesystem::path& file_name) {
    std::ifstream in(file_name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Keeps only the low 16 bits, low byte first, so 0x12345 gives the bytes 0x45, 0x23.
inline void PutU16(Bytes& bytes, uint32_t value) {
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

// Low half first, so 0x11223344 becomes 44 33 22 11.
inline void PutU32(Bytes& bytes, uint32_t value) {
    PutU16(bytes, value);
    PutU16(bytes, value >> 16);
}

inline uint32_t GetU32(const Bytes& bytes, std::size_t offset) {
    // bytes.at throws std::out_of_range when fewer than four bytes follow offset.
    return static_cast<uint32_t>(bytes.at(offset)) | static_cast<uint32_t>(bytes.at(offset + 1)) << 8 |
           static_cast<uint32_t>(bytes.at(offset + 2)) << 16 |
           static_cast<uint32_t>(bytes.at(offset + 3)) << 24;
}

}  // namespace lumora::test
