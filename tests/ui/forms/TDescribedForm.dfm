// Says the opposite of every fixed setting of the form bases, which must win.
object FrmDescribed: TDescribedForm
  Caption = 'from the description'
  BorderStyle = bsSizeable
  BorderIcons = [biSystemMenu, biMinimize, biMaximize]
  Position = poDesigned
  KeyPreview = False
  AutoScroll = True
  Font.Name = 'Arial'
  Font.Size = 12
  ClientWidth = 240
  ClientHeight = 120
  object lblHello: TLabel
    Left = 8
    Top = 8
    Caption = 'designed'
  end
  object btnGo: TButton
    Left = 8
    Top = 40
    Width = 75
    Height = 25
    Caption = 'designed'
  end
end
