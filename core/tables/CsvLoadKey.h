#pragma once
// The keyed text table the hot code uses: files from the resource set
// ("Data/" + name) and typed cell getters. ICsvLoad lists what hot code
// calls on it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/tables/KeyCsvReader.h"

namespace BF {

class ICsvLoad {
public:
    virtual ~ICsvLoad() = default;
    virtual int YCount() const = 0;
    virtual const std::string& workPath() const = 0;
    virtual void workPath(std::string value) = 0;
    virtual int GetXCount(int y) const = 0;
    virtual void generateKey(int index) = 0;
    virtual int GetIndex(std::string_view key) const = 0;
    virtual int TryIndex(std::string_view key) const = 0;
    virtual bool LoadFile(const std::string& file, char compart, bool isAdd) = 0;
    virtual std::string getStr(int y, int x) const = 0;
    virtual std::vector<std::string> getStrs(int y, int x, char c) const = 0;
    virtual int32_t getInt(int y, int x, int32_t def) const = 0;
    virtual float getFloat(int y, int x, float defValue) const = 0;
    virtual int64_t getLong(int y, int x, int64_t defValue) const = 0;
    virtual bool getBool(int y, int x, bool defValue) const = 0;
    virtual std::vector<int32_t> getInts(int y, int x, char c) const = 0;
    virtual std::vector<float> getFloats(int y, int x, char c) const = 0;
    virtual std::vector<bool> getBools(int y, int x, char c) const = 0;
};

class CsvLoadKey : public KeyCsvReader, public ICsvLoad {
public:
    CsvLoadKey() = default;
    explicit CsvLoadKey(std::string workPath) : KeyCsvReader(std::move(workPath)) {}

    int YCount() const override { return KeyCsvReader::YCount(); }
    const std::string& workPath() const override { return KeyCsvReader::workPath(); }
    void workPath(std::string value) override { KeyCsvReader::workPath(std::move(value)); }
    int GetXCount(int y) const override { return KeyCsvReader::GetXCount(y); }
    void generateKey(int index) override { KeyCsvReader::generateKey(index); }
    int GetIndex(std::string_view key) const override { return KeyCsvReader::GetIndex(key); }
    int TryIndex(std::string_view key) const override { return KeyCsvReader::TryIndex(key); }

    // The resource-set file "Data/" + file, read with LoadStream; false after
    // logging "file:{0} not find!" when there is none. The key map stays.
    bool LoadFile(const std::string& file, char compart, bool bAdd) override;

    // The field, or "" outside the table (negative indices included).
    std::string getStr(int y, int x) const override;
    // The field split at c, empty parts kept; an empty field gives none.
    std::vector<std::string> getStrs(int y, int x, char c) const override;
    int32_t getInt(int y, int x, int32_t def) const override;
    float getFloat(int y, int x, float defValue) const override;
    int64_t getLong(int y, int x, int64_t defValue) const override;
    bool getBool(int y, int x, bool defValue) const override;
    std::vector<int32_t> getInts(int y, int x, char c) const override;
    std::vector<float> getFloats(int y, int x, char c) const override;
    std::vector<bool> getBools(int y, int x, char c) const override;

private:
    // The field, or null outside the table.
    const std::string* Cell(int y, int x) const;
};

}  // namespace BF
