#pragma once
// Doubly linked list with a sentinel end node. The list owns its nodes; iterators are plain
// values standing on a node. Removing a node unlinks it fully and frees it, so erase hands back
// the iterator of the next element for walks that erase as they go.
#include <cstdint>
#include <memory>
#include <utility>

namespace emberlyn {

template <class T>
struct CFastListNode {
  CFastListNode* m_pLast = nullptr;
  CFastListNode* m_pNext = nullptr;
  T m_value{};

  CFastListNode() = default;
  explicit CFastListNode(T v) : m_value(std::move(v)) {}
};

template <class T>
class CFastList {
 public:
  using Node = CFastListNode<T>;

  class iterator {
   public:
    iterator() = default;
    explicit iterator(Node* pNode) : m_pNode(pNode) {}
    iterator& operator++() {
      m_pNode = m_pNode->m_pNext;
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      m_pNode = m_pNode->m_pNext;
      return old;
    }
    T& value() const { return m_pNode->m_value; }
    T& operator*() const { return m_pNode->m_value; }
    T* operator->() const { return &m_pNode->m_value; }
    Node* ptr() const { return m_pNode; }
    bool Equals(const iterator& it) const { return m_pNode == it.m_pNode; }
    bool operator==(const iterator& it) const { return m_pNode == it.m_pNode; }

   private:
    Node* m_pNode = nullptr;
  };

  CFastList() : m_pEnd(new Node()) {
    m_pEnd->m_pLast = m_pEnd;
    m_pHeader = m_pEnd;
  }
  ~CFastList() {
    clear();
    delete m_pEnd;
  }
  CFastList(const CFastList&) = delete;
  CFastList& operator=(const CFastList&) = delete;

  int32_t size() const { return m_nCount; }
  bool empty() const { return m_nCount <= 0; }

  // Both need an element (the end node's default value is returned on an empty list).
  T& front() { return m_pHeader->m_value; }
  T& back() { return m_pEnd->m_pLast->m_value; }

  Node* front_ptr() const { return m_pHeader; }
  Node* back_ptr() const { return m_pEnd; }

  void pop_front() {
    if (m_pHeader == m_pEnd || m_nCount <= 0) return;
    erase(begin());
  }

  void pop_back() {
    if (m_nCount <= 0) return;
    erase(iterator(m_pEnd->m_pLast));
  }

  void push_back(T value) { push_back(std::make_unique<Node>(std::move(value))); }

  void push_back(std::unique_ptr<Node> owned) {
    Node* pNode = owned.release();
    if (m_pHeader != m_pEnd) {
      Node* last = m_pEnd->m_pLast;
      pNode->m_pLast = last;
      last->m_pNext = pNode;
    } else {
      pNode->m_pLast = nullptr;
      m_pHeader = pNode;
    }
    pNode->m_pNext = m_pEnd;
    m_pEnd->m_pLast = pNode;
    ++m_nCount;
  }

  void clear() {
    while (m_pHeader != m_pEnd) {
      Node* n = m_pHeader;
      m_pHeader = n->m_pNext;
      delete n;
    }
    m_pEnd->m_pLast = m_pEnd;
    m_nCount = 0;
  }

  void swap(CFastList& other) {
    std::swap(m_pHeader, other.m_pHeader);
    std::swap(m_pEnd, other.m_pEnd);
    std::swap(m_nCount, other.m_nCount);
  }

  iterator begin() const { return iterator(m_pHeader); }
  iterator end() const { return iterator(m_pEnd); }

  // Removes the element and returns the iterator of the one after it; the end iterator is
  // returned unchanged.
  iterator erase(iterator itWhere) {
    Node* n = itWhere.ptr();
    if (n == nullptr || n == m_pEnd) return end();
    Node* next = n->m_pNext;
    if (n == m_pHeader) {
      m_pHeader = next;
      next->m_pLast = (next == m_pEnd) ? m_pEnd : nullptr;
    } else {
      n->m_pLast->m_pNext = next;
      next->m_pLast = n->m_pLast;
    }
    delete n;
    --m_nCount;
    return iterator(next);
  }

 private:
  Node* m_pHeader = nullptr;
  Node* m_pEnd = nullptr;
  int32_t m_nCount = 0;
};

}  // namespace emberlyn
