#include "toolkit/FormReader.h"

#include <map>
#include <variant>

#include "base/Exception.h"
#include "base/Streams.h"
#include "base/Strings.h"
#include "base/SysUtils.h"
#include "toolkit/Controls.h"

// ---- the text -------------------------------------------------------------------

namespace {
struct TToken {
    enum TKind { tkEnd, tkIdent, tkNumber, tkString, tkSymbol } Kind = tkEnd;
    std::wstring Text;  // identifier, decoded string, or the symbol
    int Number = 0;
    int Line = 1;
};

class TLexer {
public:
    TLexer(const std::wstring& Text, const std::wstring& Source) : FText(Text), FSource(Source) { Next(); }

    const TToken& Peek() const { return FToken; }
    TToken Take()
    {
        TToken t = FToken;
        Next();
        return t;
    }
    [[noreturn]] void Error(const std::wstring& Message) const { Error(FToken.Line, Message); }
    [[noreturn]] void Error(int Line, const std::wstring& Message) const
    {
        throw EReadError(Format(L"Form description %s, line %d: %s", FSource.c_str(), Line, Message.c_str()));
    }
    bool IsSymbol(wchar_t C) const { return FToken.Kind == TToken::tkSymbol && FToken.Text[0] == C; }
    bool IsWord(const wchar_t* W) const { return FToken.Kind == TToken::tkIdent && SameTextAscii(FToken.Text, W); }
    void Expect(wchar_t C)
    {
        if (!IsSymbol(C)) Error(Format(L"'%c' expected", C));
        Next();
    }
    std::wstring ExpectIdent(const wchar_t* What)
    {
        if (FToken.Kind != TToken::tkIdent) Error(Format(L"%s expected", What));
        return Take().Text;
    }

private:
    wchar_t At(size_t I) const { return I < FText.size() ? FText[I] : L'\0'; }
    static bool IsIdentStart(wchar_t C) { return (C >= L'A' && C <= L'Z') || (C >= L'a' && C <= L'z') || C == L'_'; }
    static bool IsDigit(wchar_t C) { return C >= L'0' && C <= L'9'; }
    static bool IsHex(wchar_t C) { return IsDigit(C) || (C >= L'a' && C <= L'f') || (C >= L'A' && C <= L'F'); }

    void SkipBlanks()
    {
        for (;;) {
            wchar_t c = At(FPos);
            if (c == L'\n') {
                ++FLine;
                ++FPos;
            } else if (c == L' ' || c == L'\t' || c == L'\r' || c == 0xFEFF) {
                ++FPos;
            } else if (c == L'/' && At(FPos + 1) == L'/') {
                while (FPos < FText.size() && FText[FPos] != L'\n') ++FPos;
            } else {
                return;
            }
        }
    }

    int ReadNumber(int Base)
    {
        size_t start = FPos;
        while (Base == 16 ? IsHex(At(FPos)) : IsDigit(At(FPos))) ++FPos;
        if (FPos == start) Error(FLine, L"number expected");
        return int(std::stoll(FText.substr(start, FPos - start), nullptr, Base));
    }

    void Next()
    {
        SkipBlanks();
        FToken = TToken{};
        FToken.Line = FLine;
        wchar_t c = At(FPos);
        if (FPos >= FText.size()) return;
        if (IsIdentStart(c)) {
            size_t start = FPos;
            while (IsIdentStart(At(FPos)) || IsDigit(At(FPos))) ++FPos;
            FToken.Kind = TToken::tkIdent;
            FToken.Text = FText.substr(start, FPos - start);
        } else if (IsDigit(c) || c == L'$' || (c == L'-' && (IsDigit(At(FPos + 1)) || At(FPos + 1) == L'$'))) {
            bool negative = c == L'-';
            if (negative) ++FPos;
            int base = 10;
            if (At(FPos) == L'$') {
                base = 16;
                ++FPos;
            }
            FToken.Kind = TToken::tkNumber;
            FToken.Number = negative ? -ReadNumber(base) : ReadNumber(base);
        } else if (c == L'\'' || c == L'#') {
            // 'text', '' for a quote inside, and #nn character codes, joined.
            FToken.Kind = TToken::tkString;
            while (At(FPos) == L'\'' || At(FPos) == L'#') {
                if (At(FPos) == L'#') {
                    ++FPos;
                    FToken.Text += wchar_t(At(FPos) == L'$' ? (++FPos, ReadNumber(16)) : ReadNumber(10));
                    continue;
                }
                ++FPos;
                for (;;) {
                    wchar_t s = At(FPos);
                    if (FPos >= FText.size() || s == L'\n') Error(FLine, L"unterminated string");
                    ++FPos;
                    if (s == L'\'') {
                        if (At(FPos) != L'\'') break;
                        ++FPos;
                    }
                    FToken.Text += s;
                }
            }
        } else if (std::wstring(L"=:.,[]()<>").find(c) != std::wstring::npos) {
            FToken.Kind = TToken::tkSymbol;
            FToken.Text = std::wstring(1, c);
            ++FPos;
        } else {
            Error(FLine, Format(L"unexpected character '%c'", c));
        }
    }

    const std::wstring& FText;
    std::wstring FSource;
    size_t FPos = 0;
    int FLine = 1;
    TToken FToken;
};
}  // namespace

struct TReader::TDescObject {
    std::wstring Name;
    std::wstring Class;
    int Line = 0;
    // Properties and nested objects in the order they are written.
    std::vector<std::variant<TDescProp, std::shared_ptr<TDescObject>>> Entries;
};

namespace {
using TDescObject = TReader::TDescObject;

std::shared_ptr<TDescValue> ParseValue(TLexer& Lex);

TDescProp ParseProp(TLexer& Lex)
{
    TDescProp prop;
    prop.Line = Lex.Peek().Line;
    prop.Name = Lex.ExpectIdent(L"property name");
    while (Lex.IsSymbol(L'.')) {
        Lex.Take();
        prop.Name += L"." + Lex.ExpectIdent(L"property name");
    }
    Lex.Expect(L'=');
    prop.Value = ParseValue(Lex);
    return prop;
}

std::shared_ptr<TDescValue> ParseValue(TLexer& Lex)
{
    auto v = std::make_shared<TDescValue>();
    const TToken& t = Lex.Peek();
    switch (t.Kind) {
    case TToken::tkNumber:
        v->Kind = TDescValue::vkInteger;
        v->Integer = Lex.Take().Number;
        return v;
    case TToken::tkString:
        v->Kind = TDescValue::vkString;
        v->Str = Lex.Take().Text;
        return v;
    case TToken::tkIdent:
        v->Kind = TDescValue::vkIdent;
        v->Str = Lex.Take().Text;
        return v;
    case TToken::tkSymbol:
        break;
    case TToken::tkEnd:
        Lex.Error(L"value expected");
    }
    if (Lex.IsSymbol(L'[')) {
        Lex.Take();
        v->Kind = TDescValue::vkSet;
        while (!Lex.IsSymbol(L']')) {
            v->Items.push_back(Lex.ExpectIdent(L"set member"));
            if (!Lex.IsSymbol(L']')) Lex.Expect(L',');
        }
        Lex.Take();
        return v;
    }
    if (Lex.IsSymbol(L'(')) {
        Lex.Take();
        v->Kind = TDescValue::vkList;
        while (!Lex.IsSymbol(L')')) {
            if (Lex.Peek().Kind != TToken::tkString) Lex.Error(L"string expected in a list");
            v->Items.push_back(Lex.Take().Text);
            if (Lex.IsSymbol(L',')) Lex.Take();
        }
        Lex.Take();
        return v;
    }
    if (Lex.IsSymbol(L'<')) {
        Lex.Take();
        v->Kind = TDescValue::vkCollection;
        while (!Lex.IsSymbol(L'>')) {
            if (!Lex.IsWord(L"item")) Lex.Error(L"'item' expected");
            Lex.Take();
            std::vector<TDescProp> item;
            while (!Lex.IsWord(L"end")) {
                if (Lex.Peek().Kind == TToken::tkEnd) Lex.Error(L"'end' expected");
                item.push_back(ParseProp(Lex));
            }
            Lex.Take();
            v->Collection.push_back(std::move(item));
        }
        Lex.Take();
        return v;
    }
    Lex.Error(L"value expected");
}

std::shared_ptr<TDescObject> ParseObject(TLexer& Lex)
{
    auto obj = std::make_shared<TDescObject>();
    obj->Line = Lex.Peek().Line;
    if (!Lex.IsWord(L"object")) Lex.Error(L"'object' expected");
    Lex.Take();
    obj->Name = Lex.ExpectIdent(L"component name");
    Lex.Expect(L':');
    obj->Class = Lex.ExpectIdent(L"class name");
    for (;;) {
        if (Lex.Peek().Kind == TToken::tkEnd) Lex.Error(L"'end' expected");
        if (Lex.IsWord(L"end")) {
            Lex.Take();
            return obj;
        }
        if (Lex.IsWord(L"object"))
            obj->Entries.emplace_back(ParseObject(Lex));
        else
            obj->Entries.emplace_back(ParseProp(Lex));
    }
}
}  // namespace

// ---- applying -------------------------------------------------------------------

TReader::TReader(TComponent* Root) : FRoot(Root) {}

void TReader::Error(const TDescProp& Prop, const std::wstring& Message) const
{
    throw EReadError(Format(L"Form description %s, line %d: %s", FSource.c_str(), Prop.Line, Message.c_str()));
}

void TReader::AddFixup(std::function<void()> Fixup) { FFixups.push_back(std::move(Fixup)); }

int TReader::ValueToInt(const TDescProp& Prop) const
{
    const TDescValue& v = *Prop.Value;
    int n = 0;
    switch (v.Kind) {
    case TDescValue::vkInteger:
        return v.Integer;
    case TDescValue::vkIdent:
        if (!IdentToInt(v.Str, n)) Error(Prop, Format(L"Invalid property value %s for %s", v.Str.c_str(), Prop.Name.c_str()));
        return n;
    case TDescValue::vkSet: {
        unsigned bits = 0;
        for (const auto& m : v.Items) {
            if (!IdentToInt(m, n) || n < 0 || n > 31)
                Error(Prop, Format(L"Invalid set member %s for %s", m.c_str(), Prop.Name.c_str()));
            bits |= 1u << unsigned(n);
        }
        return int(bits);
    }
    default:
        Error(Prop, Format(L"Property %s takes a number, an identifier or a set", Prop.Name.c_str()));
    }
}

void TReader::ApplyProperty(TPersistent* Instance, const TDescProp& Prop)
{
    // "Font.Name": walk to the sub-object, then set its property.
    if (size_t dot = Prop.Name.find(L'.'); dot != std::wstring::npos) {
        std::wstring head = Prop.Name.substr(0, dot);
        const TPropInfo* info = Instance->FindPropInfo(head);
        if (!info || info->Kind != TTypeKind::tkClass)
            Error(Prop, Format(L"Property %s does not exist in %s", head.c_str(), Instance->ClassName().c_str()));
        TDescProp rest = Prop;
        rest.Name = Prop.Name.substr(dot + 1);
        ApplyProperty(info->GetObj(*Instance), rest);
        return;
    }
    if (Instance->DefineProperty(Prop, *this)) return;
    const TPropInfo* info = Instance->FindPropInfo(Prop.Name);
    if (!info) Error(Prop, Format(L"Property %s does not exist in %s", Prop.Name.c_str(), Instance->ClassName().c_str()));
    const TDescValue& v = *Prop.Value;
    switch (info->Kind) {
    case TTypeKind::tkInteger:
        info->SetOrd(*Instance, ValueToInt(Prop));
        return;
    case TTypeKind::tkString:
        if (v.Kind != TDescValue::vkString) Error(Prop, Format(L"Property %s takes a quoted string", Prop.Name.c_str()));
        info->SetStr(*Instance, v.Str);
        return;
    case TTypeKind::tkMethod:
        if (v.Kind != TDescValue::vkIdent) Error(Prop, Format(L"Event %s takes a handler name", Prop.Name.c_str()));
        info->SetMethod(*Instance, FRoot, v.Str);
        return;
    case TTypeKind::tkComponent: {
        if (v.Kind != TDescValue::vkIdent) Error(Prop, Format(L"Property %s takes a component name", Prop.Name.c_str()));
        // The component may be written further down: settle it at the end.
        const TPropInfo* target = info;
        TDescProp copy = Prop;
        AddFixup([this, Instance, target, copy] {
            const std::wstring& name = copy.Value->Str;
            TComponent* c = SameTextAscii(name, FRoot->Name()) ? FRoot : FRoot->FindComponent(name);
            if (!c) Error(copy, Format(L"Component %s not found", name.c_str()));
            target->SetComp(*Instance, c);
        });
        return;
    }
    case TTypeKind::tkClass:
        Error(Prop, Format(L"Property %s cannot be set as a whole", Prop.Name.c_str()));
    }
}

void TReader::Build(const TDescObject& Object, TComponent* Instance)
{
    for (const auto& entry : Object.Entries) {
        if (const auto* prop = std::get_if<TDescProp>(&entry)) {
            ApplyProperty(Instance, *prop);
            continue;
        }
        const TDescObject& child = *std::get<std::shared_ptr<TDescObject>>(entry);
        if (FRoot->FindComponent(child.Name))
            throw EReadError(Format(L"Form description %s, line %d: A component named %s already exists", FSource.c_str(),
                                    child.Line, child.Name.c_str()));
        TComponent* c = nullptr;
        try {
            c = CreateComponentByClassName(child.Class, FRoot);
        } catch (const EClassNotFound& e) {
            throw EClassNotFound(Format(L"Form description %s, line %d: %s", FSource.c_str(), child.Line, e.Message().c_str()));
        }
        c->SetName(child.Name);
        if (auto* control = dynamic_cast<TControl*>(c)) {
            auto* parent = dynamic_cast<TWinControl*>(Instance);
            if (!parent)
                throw EReadError(Format(L"Form description %s, line %d: %s cannot hold the control %s", FSource.c_str(),
                                        child.Line, Object.Name.c_str(), child.Name.c_str()));
            control->SetParent(parent);
        }
        Build(child, c);
    }
}

void TReader::ReadForm(const std::wstring& Text, const std::wstring& ExpectedClass)
{
    FSource = ExpectedClass;
    TLexer lex(Text, FSource);
    auto root = ParseObject(lex);
    if (lex.Peek().Kind != TToken::tkEnd) lex.Error(L"text after the final 'end'");
    if (!SameTextAscii(root->Class, ExpectedClass))
        lex.Error(root->Line, Format(L"the description is of %s, not of %s", root->Class.c_str(), ExpectedClass.c_str()));
    FRoot->SetName(root->Name);
    Build(*root, FRoot);
    auto fixups = std::move(FFixups);
    FFixups.clear();
    for (auto& f : fixups) f();
}

void LoadFormDescription(TComponent* Root, const std::wstring& ResourceName)
{
    // "#10" is RT_RCDATA by number.
    TResourceStream stream(MainInstance(), ResourceName, L"#10");
    std::vector<uint8_t> bytes = stream.ReadRest();
    std::wstring text = DecodeText(bytes.data(), bytes.size(), CP_UTF8);
    TReader reader(Root);
    reader.ReadForm(text, ResourceName);
}
