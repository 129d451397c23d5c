object FrmBadNumber: TBadNumberForm
  Caption = 'designed'
  object btnGo: TButton
    Left = 8
    Top = 40
    Width = 75
    Height = 25
    Caption = 'designed'
  end
end
