#pragma once

namespace emberlyn {

class CSerialize;

// A record that reads or writes its own fields, in a fixed order, through a binary archive
// according to the archive's mode (IsLoading).
class ISerializable {
 public:
  virtual ~ISerializable() = default;
  virtual void Serialize(CSerialize& ar) = 0;
};

}  // namespace emberlyn
