// SPDX-License-Identifier: MIT
// Reading a query's text into its tree: a scanner of terms and a descent over
// "or", "and" (or terms side by side) and "not", tightest last.
#include <array>
#include <optional>

#include "query.h"
#include "querytree.h"
#include "unicode.h"

namespace chromapane::query {

namespace {

// Turns query text into a tree of TQueryNode in one pass from left to right, or into an error with
// a position. Control runs from Run through ParseOr, ParseAnd and ParseUnary to ParsePrimary,
// which goes back to ParseOr for a parenthesis. They share the cursor FPos, and each leaves it
// past the white space after what it took, so that the next can test a character at once. Fail
// throws out of any depth and Run turns the fault into the query's FError.
constexpr std::array<std::string_view, 8> kColourNames = {"black", "red",     "green", "yellow",
                                                          "blue",  "magenta", "cyan",  "white"};
constexpr std::size_t kHexColourDigits = 6;
// Parentheses and "not"s nest at most this deep, so that neither reading nor
// matching a query can run out of stack.
constexpr int kMaxNesting = 200;

struct TAttributeWord {
  std::string_view Word;
  TCellFlags Flags;
};
// Matched whole and in this case only: "Bold" or "bolder" is ordinary text to look for.
constexpr std::array<TAttributeWord, 3> kAttributeWords = {
    {{"bold", cfBold}, {"underline", cfUnderline}, {"italic", cfItalic}}};

bool IsSpace(char Ch) {
  return Ch == ' ' || Ch == '\t' || Ch == '\n' || Ch == '\r' || Ch == '\f' || Ch == '\v';
}

// Ends a bare word: white space, a parenthesis or a quote.
bool EndsWord(char Ch) {
  // A slash or colon does not end a word, so a/b is one term, while foo"bar" splits into two terms
  // that ParseAnd joins.
  return IsSpace(Ch) || Ch == '(' || Ch == ')' || Ch == '"';
}

std::u32string Decode(std::string_view Text) {
  std::u32string Out;
  const auto* Bytes = reinterpret_cast<const unsigned char*>(Text.data());
  // The loop ends only if DecodeUtf8 reports a length of at least one, for malformed bytes too.
  for (std::size_t Pos = 0; Pos < Text.size();) {
    const TDecodedChar Decoded = DecodeUtf8(Bytes + Pos, Text.size() - Pos);
    Out += Decoded.Ch;
    Pos += Decoded.Length;
  }
  return Out;
}

std::u32string Folded(std::string_view Text) {
  std::u32string Out = Decode(Text);
  for (char32_t& Ch : Out) Ch = FoldForSearch(Ch);
  return Out;
}

int HexDigit(char Ch) {
  if (Ch >= '0' && Ch <= '9') return Ch - '0';
  if (Ch >= 'a' && Ch <= 'f') return Ch - 'a' + 10;
  if (Ch >= 'A' && Ch <= 'F') return Ch - 'A' + 10;
  return -1;
}

// "#rrggbb" as TColor ($00BBGGRR).
std::optional<TColor> HexColour(std::string_view Text) {
  if (Text.size() != 1 + kHexColourDigits || Text[0] != '#') return std::nullopt;
  TColor Rgb = 0;
  for (std::size_t Index = 1; Index < Text.size(); ++Index) {
    const int Digit = HexDigit(Text[Index]);
    if (Digit < 0) return std::nullopt;
    // "#ff8000" gathers to 0xFF8000 here, the first digit ending up highest; the swap below
    // returns 0x0080FF, with red in the low byte.
    Rgb = (Rgb << 4) | TColor(Digit);
  }
  const TColor Red = (Rgb >> 16) & 0xFF, Green = (Rgb >> 8) & 0xFF, Blue = Rgb & 0xFF;
  return Red | (Green << 8) | (Blue << 16);
}

// Names must be in lower case, while hex digits may be in either: "Red" is unknown, "#FF0000" is
// not.
std::optional<TColourTerm> ColourOf(std::string_view Text) {
  if (Text == "default") return TColourTerm{TColourTerm::Default, 0, 0};
  // The position in kColourNames becomes TColourTerm::Name, so the order of that table must stay
  // black to white, 0 to 7.
  for (std::size_t Index = 0; Index < kColourNames.size(); ++Index)
    if (Text == kColourNames[Index]) return TColourTerm{TColourTerm::Named, int(Index), 0};
  if (const auto Rgb = HexColour(Text)) return TColourTerm{TColourTerm::Exact, 0, *Rgb};
  return std::nullopt;
}

// Extends Left when it already has this kind, so "a b c" is one And with three children. A long
// chain of terms therefore makes the tree wider, not deeper, which matters because kMaxNesting
// counts only parentheses, "not"s and the term itself. A group on the right, as in "a (b c)",
// stays a child of its own.
std::unique_ptr<TQueryNode> Join(TNodeKind Kind, std::unique_ptr<TQueryNode> Left,
                                 std::unique_ptr<TQueryNode> Right) {
  if (Left->Kind == Kind) {
    Left->Children.push_back(std::move(Right));
    return Left;
  }
  auto Node = std::make_unique<TQueryNode>(Kind);
  Node->Children.push_back(std::move(Left));
  Node->Children.push_back(std::move(Right));
  return Node;
}

// Thrown inside the parser only, caught at its top.
struct TParseFault {
  TQueryError Error;
};

}  // namespace

// The descent over one query's text.
class TQueryParser {
 public:
  explicit TQueryParser(std::string_view Text) : FText(Text) {}

  TQuery Run() {
    TQuery Query;
    try {
      SkipSpace();
      // Empty or blank text is no error: the query comes back without a root.
      if (AtEnd()) return Query;
      Query.FRoot = ParseOr();
      // ParseOr stops only at the end or at a ')' that no '(' opened, so nothing else can be left
      // over here.
      if (!AtEnd()) Fail(FPos, "unexpected ')'");
      Query.FNeedsRendering = FNeedsRendering;
    } catch (const TParseFault& Fault) {
      // A stray ')' is found after the root was stored, so the finished tree has to be dropped
      // again.
      Query.FRoot.reset();
      Query.FError = Fault.Error;
    }
    return Query;
  }

 private:
  std::unique_ptr<TQueryNode> ParseOr() {
    auto Left = ParseAnd();
    while (TakeKeyword("or")) {
      const std::size_t At = FPos;
      if (!StartsTerm()) Fail(At, "'or' needs a term after it");
      Left = Join(TNodeKind::Or, std::move(Left), ParseAnd());
    }
    return Left;
  }

  std::unique_ptr<TQueryNode> ParseAnd() {
    auto Left = ParseUnary();
    for (;;) {
      // Tried before StartsTerm, which takes "and" for the start of a term; the other way round,
      // ParseTerm would reject the word. "a and b" and "a b" give the same tree.
      if (TakeKeyword("and")) {
        if (!StartsTerm()) Fail(FPos, "'and' needs a term after it");
      } else if (!StartsTerm()) {
        return Left;
      }
      Left = Join(TNodeKind::And, std::move(Left), ParseUnary());
    }
  }

  // Counts one level of nesting for as long as it lives.
  struct TNesting {
    explicit TNesting(TQueryParser& Parser, std::size_t At) : Parser(Parser) {
      // The 201st level fails. The destructor does not run after a throw from here, but the fault
      // ends the parse, so the count is not used again.
      if (++Parser.FDepth > kMaxNesting) Fail(At, "nested too deeply");
    }
    ~TNesting() { --Parser.FDepth; }
    TQueryParser& Parser;
  };

  std::unique_ptr<TQueryNode> ParseUnary() {
    // Held during the recursion below, so it counts "not"s and parentheses alike. The innermost
    // term takes a level too: "((a))" uses three.
    const TNesting Level(*this, FPos);
    if (!TakeKeyword("not")) return ParsePrimary();
    if (!StartsTerm()) Fail(FPos, "'not' needs a term after it");
    auto Node = std::make_unique<TQueryNode>(TNodeKind::Not);
    // Takes just the next unary, so "not a b" reads as (not a) and b.
    Node->Children.push_back(ParseUnary());
    return Node;
  }

  std::unique_ptr<TQueryNode> ParsePrimary() {
    const std::size_t Start = FPos;
    if (AtEnd()) Fail(Start, "a term is missing at the end");
    if (FText[FPos] == ')') Fail(Start, "unexpected ')'");
    if (FText[FPos] == '(') {
      ++FPos;
      SkipSpace();
      if (!AtEnd() && FText[FPos] == ')') Fail(Start, "empty parentheses");
      auto Inner = ParseOr();
      // The fault points at the opening parenthesis, not at the end of the text where the lack
      // shows.
      if (AtEnd() || FText[FPos] != ')') Fail(Start, "unclosed '('");
      ++FPos;
      SkipSpace();
      return Inner;
    }
    auto Term = ParseTerm();
    SkipSpace();
    return Term;
  }

  std::unique_ptr<TQueryNode> ParseTerm() {
    const std::size_t Start = FPos;
    // The string from ReadQuoted lives until TextTerm returns, which is long enough because the
    // node stores a decoded copy. Quoting also turns a keyword into text: "or" in quotes is
    // searched for.
    if (FText[FPos] == '"') return TextTerm(TNodeKind::Text, Start, ReadQuoted());
    if (FText[FPos] == '/') return RegexTerm();
    const std::string_view Word = ReadWord();
    // Reached when the word stands where a term should, as in "or a" or "a and and b".
    if (Word == "and" || Word == "or")
      Fail(Start, std::string("'").append(Word).append("' needs a term before it"));
    for (const TAttributeWord& Attribute : kAttributeWords)
      if (Word == Attribute.Word) return AttributeTerm(Attribute.Flags);
    if (Word == "link") return RenderingTerm(TNodeKind::Link);
    // ReadWord stops at a quote, so case:"two words" arrives as the bare prefix with the quote
    // next. A space between them is a fault.
    if (Word == "case:") {
      if (AtEnd() || FText[FPos] != '"') Fail(FPos, "case: needs a word or \"quoted text\"");
      return TextTerm(TNodeKind::ExactText, Start, ReadQuoted());
    }
    if (Word.starts_with("case:")) return TextTerm(TNodeKind::ExactText, Start, Word.substr(5));
    if (Word.starts_with("fg:")) return ColourTerm(TNodeKind::Foreground, Start, Word.substr(3));
    if (Word.starts_with("bg:")) return ColourTerm(TNodeKind::Background, Start, Word.substr(3));
    return TextTerm(TNodeKind::Text, Start, Word);
  }

  std::unique_ptr<TQueryNode> TextTerm(TNodeKind Kind, std::size_t Start, std::string_view Text) {
    // Only an empty pair of quotes gets here with no text, since ReadWord is called on a character
    // that belongs to a word.
    if (Text.empty()) Fail(Start, "empty text");
    auto Node = std::make_unique<TQueryNode>(Kind);
    Node->Text = Kind == TNodeKind::Text ? Folded(Text) : Decode(Text);
    return Node;
  }

  std::unique_ptr<TQueryNode> AttributeTerm(TCellFlags Flags) {
    auto Node = RenderingTerm(TNodeKind::Attribute);
    Node->Flags = Flags;
    return Node;
  }

  std::unique_ptr<TQueryNode> RenderingTerm(TNodeKind Kind) {
    // One such term anywhere in the query is enough to set this for the whole of it.
    FNeedsRendering = true;
    return std::make_unique<TQueryNode>(Kind);
  }

  std::unique_ptr<TQueryNode> ColourTerm(TNodeKind Kind, std::size_t Start, std::string_view Name) {
    const auto Colour = ColourOf(Name);
    // Skips "fg:" or "bg:", both three bytes, so "fg:pink" at offset 0 is reported at 3.
    const std::size_t NameAt = Start + 3;
    if (Name.empty()) Fail(NameAt, "a colour is missing");
    if (!Colour)
      Fail(NameAt, "unknown colour '" + std::string(Name) +
                       "' (black, red, green, yellow, blue, magenta, cyan, white, default or "
                       "#rrggbb)");
    auto Node = RenderingTerm(Kind);
    Node->Colour = *Colour;
    return Node;
  }

  // /pattern/ or /pattern/i; "\/" stands for a slash inside the pattern.
  std::unique_ptr<TQueryNode> RegexTerm() {
    const std::size_t Start = FPos++;
    std::string Pattern;
    std::size_t PatternStart = FPos;
    for (;;) {
      if (AtEnd()) Fail(Start, "unclosed regular expression: '/' missing at its end");
      const char Ch = FText[FPos++];
      if (Ch == '/') break;
      // Only a backslash right before a slash is dropped; \d, for one, reaches the compiler
      // unchanged.
      if (Ch == '\\' && !AtEnd() && FText[FPos] == '/') {
        Pattern += '/';
        ++FPos;
        continue;
      }
      Pattern += Ch;
    }
    if (Pattern.empty()) Fail(Start, "empty regular expression");
    bool IgnoreCase = false;
    // Flags run to the end of the word, so /a/x is a fault rather than a regex followed by the
    // text x. A repeated i does no harm.
    for (; !AtEnd() && !EndsWord(FText[FPos]); ++FPos) {
      if (FText[FPos] != 'i')
        Fail(FPos,
             "unknown regular expression flag '" + std::string(1, FText[FPos]) + "' (only i)");
      IgnoreCase = true;
    }
    std::string Error;
    std::size_t ErrorOffset = 0;
    auto Node = std::make_unique<TQueryNode>(TNodeKind::Regex);
    Node->Regex = TRegexTerm::Compile(Pattern, IgnoreCase, Error, ErrorOffset);
    // The offset counts the pattern as compiled; an escaped slash there is one
    // byte shorter than in the query, which is close enough to point at.
    if (!Node->Regex) Fail(PatternStart + std::min(ErrorOffset, Pattern.size()), Error);
    return Node;
  }

  // A quoted text: "\"" and "\\" stand for a quote and a backslash.
  std::string ReadQuoted() {
    const std::size_t Start = FPos++;
    std::string Text;
    for (;;) {
      if (AtEnd()) Fail(Start, "unclosed quote");
      const char Ch = FText[FPos++];
      if (Ch == '"') return Text;
      // Before any other character a backslash stands for itself, so "C:\dir" keeps it.
      if (Ch == '\\' && !AtEnd() && (FText[FPos] == '"' || FText[FPos] == '\\')) {
        Text += FText[FPos++];
        continue;
      }
      Text += Ch;
    }
  }

  std::string_view ReadWord() {
    const std::size_t Start = FPos;
    while (!AtEnd() && !EndsWord(FText[FPos])) ++FPos;
    // A view into FText, valid only as long as the query's text; nodes take copies.
    return FText.substr(Start, FPos - Start);
  }

  // Takes the bare word Keyword when it comes next, with the space after it.
  bool TakeKeyword(std::string_view Keyword) {
    if (FText.substr(FPos, Keyword.size()) != Keyword) return false;
    const std::size_t After = FPos + Keyword.size();
    // Keeps "order" from being read as "or", while "or(" still counts. FPos has not moved yet, so
    // a refusal leaves the word for ParseTerm.
    if (After < FText.size() && !EndsWord(FText[After])) return false;
    FPos = After;
    SkipSpace();
    return true;
  }

  // Whether a term (or a parenthesis or "not") starts here, as opposed to the
  // end, a ')' or an "or" that closes what came before.
  bool StartsTerm() const {
    if (AtEnd() || FText[FPos] == ')') return false;
    const std::string_view Rest = FText.substr(FPos);
    const auto IsWord = [&](std::string_view Keyword) {
      return Rest.starts_with(Keyword) &&
             (Rest.size() == Keyword.size() || EndsWord(Rest[Keyword.size()]));
    };
    return !IsWord("or");
  }

  void SkipSpace() {
    while (!AtEnd() && IsSpace(FText[FPos])) ++FPos;
  }
  bool AtEnd() const { return FPos >= FText.size(); }

  // Position is a byte offset into the query's text, not a count of characters.
  [[noreturn]] static void Fail(std::size_t Position, std::string Message) {
    throw TParseFault{TQueryError{Position, std::move(Message)}};
  }

  std::string_view FText;
  std::size_t FPos = 0;
  int FDepth = 0;
  bool FNeedsRendering = false;
};

TQuery TQuery::Parse(std::string_view Text) {
  return TQueryParser(Text).Run();
}

// Defined here, where TQueryNode is a complete type, as deleting a node requires.
TQuery::TQuery() = default;
TQuery::TQuery(TQuery&&) noexcept = default;
TQuery& TQuery::operator=(TQuery&&) noexcept = default;
TQuery::~TQuery() = default;

}  // namespace chromapane::query
