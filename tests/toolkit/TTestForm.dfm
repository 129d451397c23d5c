// The form the description tests read: one of every kind the windows use.
object TestForm: TTestForm
  Left = 10
  Top = 20
  Caption = 'Test ''form'''
  ClientWidth = 400
  ClientHeight = 300
  Color = clBtnFace
  Font.Name = 'Tahoma'
  Font.Size = 9
  Position = poScreenCenter
  BorderStyle = bsSingle
  BorderIcons = [biSystemMenu, biMinimize]
  KeyPreview = True
  OnCreate = FormCreate
  OnClose = FormClose
  object lblName: TLabel
    Left = 8
    Top = 8
    Caption = 'Two'#13#10'lines'
  end
  object labWeb: TLabel
    Left = 100
    Top = 8
    Width = 145
    Height = 13
    Alignment = taRightJustify
    Cursor = crHandPoint
    Font.Name = 'Verdana'
    Font.Height = -11
    Font.Color = 16724736
    Caption = 'example'
    OnClick = labWebClick
  end
  object btnOk: TButton
    Left = 300
    Top = 260
    Width = 87
    Height = 25
    Caption = '&Go'
    Default = True
    TabOrder = 1
    OnClick = btnOkClick
  end
  object edtPath: TEdit
    Left = 8
    Top = 40
    Text = 'C:\'
    TabOrder = 0
  end
  object pbOne: TProgressBar
    Left = 8
    Top = 70
    Width = 250
    Height = 9
    Smooth = True
    Position = 40
  end
  object lvFiles: TListView
    Left = 8
    Top = 90
    Width = 280
    Height = 150
    ViewStyle = vsReport
    Checkboxes = True
    GridLines = True
    RowSelect = True
    ReadOnly = True
    BorderStyle = bsNone
    SmallImages = ilIcon
    Columns = <
      item
        Caption = 'Name'
        Width = 100
      end
      item
        Caption = 'Path'
        Width = 120
      end>
    Items = <
      item
        Caption = 'sample'
        SubItems = ('C:\sample', '0K')
        Checked = True
        ImageIndex = 0
      end>
  end
  object imgIcon: TImage
    Left = 300
    Top = 90
    Width = 57
    Height = 57
    Transparent = True
    Picture = 'TESTSHREDDER'
  end
  object bvlSep: TBevel
    Left = 300
    Top = 200
    Width = 87
    Height = 5
    Shape = bsTopLine
  end
  object ilIcon: TImageList
    Width = 16
    Height = 17
    Bitmaps = ('TESTGLYPH')
  end
  object tmrTick: TTimer
    Interval = 10
    Enabled = False
    OnTimer = tmrTickTimer
  end
  object dlgOpen: TOpenDialog
    Title = 'Pick'
    Options = [ofAllowMultiSelect, ofEnableSizing]
  end
end
