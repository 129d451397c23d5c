// Stored form descriptions: the text format and the reader that applies a
// description to a form through the published properties, making its
// components by class name (the registries are in Classes.h).
//
// The format (an RCDATA resource named after the form's class; UTF-8, or
// UTF-16 with its byte-order mark):
//
//   object FrmFilesDsty: TFrmFilesDsty      <- the form itself: name and class
//     Caption = 'Zentrill'                  <- a string: '' inside is one quote;
//                                              #13#10 joined to quoted parts
//                                              ('a'#13#10'b') adds characters
//     ClientWidth = 513                     <- an integer (also -2, $FF3300)
//     Position = poScreenCenter             <- an enumeration or Boolean (True/False)
//     BorderIcons = [biSystemMenu]          <- a set
//     Font.Name = 'MS Sans Serif'           <- a property of a sub-object
//     OnCreate = FormCreate                 <- an event: the form's handler by name
//     object btnBeginDsty: TButton          <- a component owned by the form; a
//       Left = 425                             control nested in a windowed
//       Default = True                         control has it as its parent
//       OnClick = btnBeginDstyClick
//     end
//     object lvFilesList: TListView
//       SmallImages = ilIcon                <- a reference to another component
//       Columns = <                         <- a collection: items with properties
//         item
//           Caption = 'Name'
//           Width = 100
//         end>
//       Items = <
//         item
//           Caption = 'sample'
//           SubItems = ('C:\sample' '0K')   <- a list of strings
//           Checked = True
//         end>
//     end
//     object ilIcon: TImageList
//       Bitmaps = ('GLYPH')                 <- BITMAP resources by name
//     end
//     object imgIcon: TImage
//       Picture = 'SHREDDER'                <- a BITMAP resource by name
//     end
//   end
//
// Blank lines and lines starting with "//" are ignored. Names of classes,
// properties and identifiers match without regard to ASCII case. Anything
// unknown (class, property, identifier, handler) raises an error naming it:
// a broken description is a fault of the build, better found at once.
#pragma once

#include <functional>
#include <memory>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "base/Classes.h"

struct TDescValue;

// One "Name = value" of a description.
struct TDescProp {
    std::wstring Name;
    std::shared_ptr<TDescValue> Value;
    int Line = 0;
};

struct TDescValue {
    enum TKind { vkInteger, vkString, vkIdent, vkSet, vkList, vkCollection };
    TKind Kind = vkInteger;
    int Integer = 0;
    std::wstring Str;                                 // vkString, vkIdent
    std::vector<std::wstring> Items;                  // vkSet (identifiers), vkList (strings)
    std::vector<std::vector<TDescProp>> Collection;   // vkCollection: the items' properties
};

// ---- reading ----------------------------------------------------------------

// Applies one description to its form. Components are owned by the form;
// event handlers are bound through the form's FindMethod family; references
// between components are settled once every component exists.
class TReader {
public:
    explicit TReader(TComponent* Root);
    TReader(const TReader&) = delete;
    TReader& operator=(const TReader&) = delete;

    // Reads Text, whose root object must be of class ExpectedClass.
    void ReadForm(const std::wstring& Text, const std::wstring& ExpectedClass);

    TComponent* Root() const { return FRoot; }
    // Sets one property of Instance (a component, a collection item, a font).
    void ApplyProperty(TPersistent* Instance, const TDescProp& Prop);
    // The integer a value stands for: its number, identifier or set bits.
    int ValueToInt(const TDescProp& Prop) const;
    // Runs Fixup after every component of the description exists.
    void AddFixup(std::function<void()> Fixup);
    // An EReadError naming the line.
    [[noreturn]] void Error(const TDescProp& Prop, const std::wstring& Message) const;

    // A parsed "object ... end" (defined with the parser).
    struct TDescObject;

private:
    void Build(const TDescObject& Object, TComponent* Instance);

    TComponent* FRoot;
    std::wstring FSource;
    std::vector<std::function<void()>> FFixups;
};

// Reads the RCDATA resource ResourceName of the program into Root (a form);
// raises EResNotFound "Resource %s not found" when there is none.
void LoadFormDescription(TComponent* Root, const std::wstring& ResourceName);
